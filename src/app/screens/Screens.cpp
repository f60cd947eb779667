#include "app/screens/Screens.h"

#include <algorithm>

#include "app/AppController.h"
#include "app/SceneSwitcher.h"
#include "app/ScreenController.h"
#include "app/VideoController.h"
#include "app/screens/ScreenLayout.h"
#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "ar/SizeChooser.h"
#include "content/ContentDisplay.h"
#include "content/WordpressDynamicContent.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "content/shop/TovenhalStoreDynamicContent.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/FavouriteToggle.h"
#include "favourites/FavouritesScreen.h"
#include "links/BrowserController.h"
#include "links/LinkController.h"
#include "links/QRController.h"
#include "messages/Dict.h"
#include "messages/MessagePanels.h"
#include "platform/services/Ar.h"
#include "platform/services/QRDecoder.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/services/VideoPlayer.h"
#include "platform/services/WebView.h"
#include "platform/ui/RectAnchor.h"
#include "platform/ui/Widgets.h"
#include "screenshots/Screenshotter.h"
#include "ui/DeviceCam.h"
#include "ui/GridLayoutScaler.h"
#include "ui/StreamVideo.h"

namespace Pelmora {

using Platform::Button;
using Platform::Object;
using Platform::Rect;
using Platform::Scene;
namespace Layout = ScreenLayout;

namespace {

AppController& AddAppController(Object& root, const ScreenConfig& config) {
  const ScreenSettings& s = config.settings;
  auto& app = root.AddComponent<AppController>();
  app.contentScene = s.contentScene;
  app.browserScene = s.browserScene;
  app.webPage = ScreenSettings::WithShop(s.webPage, config.shop, false);
  app.helpPage = ScreenSettings::WithShop(s.helpPage, config.shop, false);
  app.language = s.language;
  return app;
}

// A text of the dictionary in the screens' language (Default: the app's current one).
std::string Words(const ScreenConfig& config, const std::string& key) {
  return Dict::GetHumanReadable(key, config.settings.language);
}

Messages& AddMessagePanels(Object& parent, const ScreenConfig& config) {
  using namespace MessagePanelNames;
  auto& messages = CreateMessagePanels(parent, {kError, kWarning});
  // The panels sit in the middle of the screen and take touches there.
  for (const char* type : {kError, kWarning}) {
    Object* panel = messages.GetObject().FindChild(type);
    panel->AddComponent<Platform::Rectangle>().screenRect = Layout::kMessagePanel;
    panel->FindChild(kButton)->GetComponent<Button>()->screenRect = Layout::kMessageButton;
    panel->GetComponent<Message>()->defaultButtonText = Words(config, Dict::Label::OK);
  }
  return messages;
}

Platform::Text& AddLabel(Object& parent, const std::string& name, const std::string& text = "") {
  auto& label = parent.AddChild(name).AddComponent<Platform::Text>();
  label.text = text;
  return label;
}

Button& AddButton(Object& parent, const std::string& name, Rect rect, std::string label = "",
                  float fontSize = Layout::kLabelFont) {
  auto& object = parent.AddChild(name);
  auto& button = object.AddComponent<Button>();
  button.screenRect = rect;
  if (!label.empty()) AddLabel(object, DialogNames::kLabel, label).fontSize = fontSize;
  return button;
}

// The button shows the icon where `placement` says, and its label alone in a host without it.
Button& WithIcon(Button& button, const char* icon,
                 Button::IconPlacement placement = Button::IconPlacement::InsteadOfLabel) {
  button.icon = icon;
  button.iconPlacement = placement;
  return button;
}

// A panel that shows where it is drawn but lets touches through to the wall behind it.
void AddBackdrop(Object& object, Rect rect) {
  auto& panel = object.AddComponent<Platform::Rectangle>();
  panel.screenRect = rect;
  panel.raycastTarget = false;
}

// A confirmation dialog covers the screen, so a touch beside its box reaches nothing behind it.
void LayOutDialog(Object& dialog) {
  auto& dim = dialog.AddComponent<Platform::Rectangle>();
  dim.screenRect = Layout::kFullScreen;
  dim.colour = {0, 0, 0, 0.45f};
  Object* question = dialog.FindChild(DialogNames::kText);
  const Rect box = Layout::Dialog::kBox;
  question->AddComponent<Platform::Rectangle>().screenRect = box;
  question->GetComponent<Platform::Text>()->screenRect =
      Rect{box.x, box.y + Layout::Dialog::kAnswersHeight, box.width, box.height - Layout::Dialog::kAnswersHeight};
  question->GetComponent<Platform::Text>()->fontSize = Layout::Dialog::kQuestionFont;
  question->GetComponent<Platform::Text>()->centred = true;
  dialog.FindChild(DialogNames::kYes)->GetComponent<Button>()->screenRect = Layout::Dialog::kYes;
  dialog.FindChild(DialogNames::kNo)->GetComponent<Button>()->screenRect = Layout::Dialog::kNo;
}

// The toggle's two visuals as hearts in `rect`, full while on, and its dialogs laid out.
void LayOutHeart(FavouriteButton& favourite, Rect rect, float fontSize) {
  struct Visual {
    const char* state;
    const char* icon;
    const char* mark;  // where the host has no icon
  };
  for (const Visual& v : {Visual{FavouriteToggleNames::kStateON, Layout::Icons::kFavouriteOn, "\u2665"},
                          Visual{FavouriteToggleNames::kStateOFF, Layout::Icons::kFavouriteOff, "\u2661"}}) {
    Object* visual = favourite.GetObject().FindChild(v.state);
    if (auto* button = visual->GetComponent<Button>()) WithIcon(*button, v.icon).screenRect = rect;
    AddLabel(*visual, DialogNames::kLabel, v.mark).fontSize = fontSize;
  }
  for (const char* question : {FavouriteToggleNames::kConfirmON, FavouriteToggleNames::kConfirmOFF})
    if (Object* dialog = favourite.GetObject().FindChild(question)) LayOutDialog(*dialog);
}

// The root of a screen that links can arrive at: the app controller with its message panels,
// and the link controller that hands it the links.
struct LinkedApp {
  Object& root;
  AppController& app;
  LinkController& links;
};
LinkedApp AddLinkedApp(Scene& scene, const ScreenConfig& config) {
  auto& root = scene.CreateRoot("App");
  auto& app = AddAppController(root, config);
  app.messages = &AddMessagePanels(root, config);
  auto& links = root.AddComponent<LinkController>();
  links.appController = &app;
  return {root, app, links};
}

// The shop greets the visitor on a band along the top, and says how the app works on a card.
void AddWelcome(Scene& scene, const ScreenConfig& config) {
  namespace Start = Layout::Start;
  auto& header = scene.CreateRoot(SceneObjects::kWelcome);
  AddBackdrop(header, Start::kHeader);
  header.GetComponent<Platform::Rectangle>()->colour = Start::kHeaderColour;
  const std::string& shopName = config.settings.shopName;
  auto& name =
      AddLabel(header, SceneObjects::kShopName, shopName.empty() ? Words(config, Dict::Label::SHOP_NAME) : shopName);
  name.screenRect = Start::kShopName;
  name.fontSize = Start::kShopNameFont;
  name.bold = true;
  name.centred = true;
  auto& welcome = AddLabel(header, SceneObjects::kWelcomeLine, Words(config, Dict::Label::WELCOME));
  welcome.screenRect = Start::kWelcome;
  welcome.fontSize = Start::kWelcomeFont;
  welcome.centred = true;

  auto& steps = scene.CreateRoot(SceneObjects::kSteps);
  AddBackdrop(steps, Start::kSteps);
  steps.GetComponent<Platform::Rectangle>()->colour = Start::kStepsColour;
  auto& title = AddLabel(steps, "Title", Words(config, Dict::Label::STEPS_TITLE));
  title.fontSize = Start::kStepsTitleFont;
  title.bold = true;
  for (const std::string* step : {&Dict::Label::STEP_CHOOSE, &Dict::Label::STEP_PLACE, &Dict::Label::STEP_KEEP})
    AddLabel(steps, "Step", Words(config, *step)).fontSize = Start::kStepFont;
}

void BuildStartScene(Scene& scene, const ScreenConfig& config) {
  AddWelcome(scene, config);
  const auto& [root, app, links] = AddLinkedApp(scene, config);
  // The three ways in, square tiles side by side in the lower part of the screen, sized to its
  // width and laid out again whenever it turns.
  auto& ways = root.AddChild(SceneObjects::kWaysIn);
  auto& area = ways.AddComponent<Platform::Rectangle>();
  area.colour = {0, 0, 0, 0};
  area.raycastTarget = false;
  auto& anchor = ways.AddComponent<Platform::RectAnchor>();
  anchor.anchorMax = Layout::Start::kWaysAnchorMax;
  anchor.offsetMin = Layout::Start::kWaysOffsetMin;
  anchor.offsetMax = Layout::Start::kWaysOffsetMax;
  auto& grid = ways.AddComponent<Platform::GridLayout>();
  grid.constraint = Platform::GridLayout::Constraint::FixedColumnCount;
  grid.constraintCount = Layout::Start::kTileColumns;
  grid.spacing = Layout::Start::kTileSpacing;
  grid.childAlignment = Platform::GridLayout::Alignment::MiddleCenter;
  grid.raycastTarget = false;
  ways.AddComponent<GridLayoutScaler>();
  // The shop's site in the in-app browser, the QR scanner, and the favourites: white cards, each
  // with its icon over its name.
  auto tile = [&](const char* name, const std::string& label, const char* icon) -> Button& {
    Button& button = WithIcon(AddButton(ways, name, {}, label), icon, Button::IconPlacement::AboveLabel);
    button.face = Layout::Start::kTileColour;
    return button;
  };
  tile(SceneObjects::kWebPageButton, Words(config, Dict::Label::SHOP), Layout::Icons::kShop)
      .onClick.Add(app, &AppController::GoToWebPage);
  const std::string qr = config.settings.qrScene;
  tile(SceneObjects::kQRButton, Words(config, Dict::Label::SCAN_CODE), Layout::Icons::kScanCode)
      .onClick.Add<AppController>(app, [qr](AppController& controller) { controller.GoTo(qr); });
  const std::string favourites = config.settings.favouritesScene;
  tile(SceneObjects::kFavouritesButton, Words(config, Dict::Message::FAVOURITES_TITLE), Layout::Icons::kFavourites)
      .onClick.Add<AppController>(app, [favourites](AppController& controller) { controller.GoTo(favourites); });
}

void BuildQRScene(Scene& scene, const ScreenConfig& config) {
  const auto& [root, app, links] = AddLinkedApp(scene, config);
  // The camera's picture fills the screen's width at its own aspect, turned upright; the
  // decoder reads the same camera.
  auto& preview = scene.CreateRoot(SceneObjects::kQRPreview);
  preview.AddComponent<Platform::Rectangle>().colour = {0, 0, 0, 1};
  preview.GetComponent<Platform::Rectangle>()->screenRect = Layout::kFullScreen;
  preview.GetComponent<Platform::Rectangle>()->raycastTarget = false;
  auto& picture = preview.AddChild("Background");
  auto& background = picture.AddComponent<Platform::RawImage>();
  background.screenRect = Layout::kFullScreen;
  background.raycastTarget = false;
  auto& fit = picture.AddComponent<Platform::AspectRatioFitter>();
  fit.mode = Platform::AspectRatioFitter::Mode::FitInParent;
  auto& cam = preview.AddComponent<DeviceCam>();
  cam.background = &background;
  cam.fit = &fit;
  auto& hint = scene.CreateRoot(SceneObjects::kHint);
  AddBackdrop(hint, Layout::kHint);
  AddLabel(hint, SceneObjects::kText, Words(config, Dict::Label::HINT_POINT_CAMERA)).centred = true;
  // Without a camera's picture, the screen says why, over the preview and the hint.
  auto& noCamera = scene.CreateRoot(SceneObjects::kNoCamera);
  noCamera.SetActive(false);
  auto& cover = noCamera.AddComponent<Platform::Rectangle>();
  cover.screenRect = Layout::kFullScreen;
  cover.colour = Layout::QR::kNoCameraColour;
  auto& why = AddLabel(noCamera, SceneObjects::kText);
  why.centred = true;
  why.screenRect = Layout::QR::kNoCameraText;
  why.fontSize = Layout::QR::kNoCameraFont;
  cam.noCamera = &noCamera;

  auto& decoder = scene.CreateRoot(SceneObjects::kQRDecoder);
  decoder.SetActive(false);
  auto& qr = scene.CreateRoot("QR").AddComponent<QRController>();
  qr.linkController = &links;
  qr.qrDecodeController = &decoder.AddComponent<Platform::QRDecodeController>();
}

// The splash: our own short video, upright, with its sound; its end, the space bar or a finger
// lifted anywhere leads on to the start scene, which Back then does not lead back from. A video
// that cannot play leads on at once, and one that shows no picture within this time leads on
// then, so the visitor reaches the start scene within three seconds whatever the video does.
constexpr double kSplashStartSeconds = 2.5;

void BuildSplashScene(Scene& scene, const ScreenConfig& config) {
  auto& root = scene.CreateRoot("App");
  auto& app = AddAppController(root, config);
  app.noHistory = true;
  root.AddComponent<ScreenController>().screenOrientation = Platform::ScreenOrientation::Portrait;
  auto& switcher = root.AddComponent<SceneSwitcher>();
  switcher.targetScene = config.settings.startScene;

  auto& video = scene.CreateRoot("Video");
  auto& image = video.AddComponent<Platform::RawImage>();
  image.screenRect = Layout::kFullScreen;
  image.raycastTarget = false;
  auto& audio = video.AddComponent<Platform::AudioSource>();
  auto& player = video.AddComponent<Platform::VideoPlayer>();
  player.url = config.splashVideo;
  player.audioOutput = &audio;
  auto& stream = video.AddComponent<StreamVideo>();
  stream.rawImage = &image;
  stream.videoPlayer = &player;
  stream.audioSource = &audio;
  auto& controller = video.AddComponent<VideoController>();
  controller.onFinishedPlaying.Add(switcher, &SceneSwitcher::SwitchScene);
  controller.startTimeout = kSplashStartSeconds;
}

// The favourites list as the favourites screen lays it out, under `parent`; `onOpen` (when
// given) is what a row's main button, labelled `openLabel`, does with its favourite.
FavouritesList& AddFavouritesList(Object& parent, AppController& app, const ScreenConfig& config,
                                  const std::string& openLabel = Dict::Message::FAVOURITE_OPEN,
                                  std::function<void(const ContentPtr&)> onOpen = {}) {
  namespace Fav = Layout::Favourites;
  namespace Names = FavouritesListObjects;
  FavouritesListOptions options;
  options.emptyText = Words(config, Dict::Message::FAVOURITES_EMPTY);
  options.confirmRemove = Words(config, Dict::Message::FAVOURITE_REMOVE_QUESTION);
  options.openLabel = Words(config, openLabel);
  options.yesLabel = Words(config, Dict::Label::YES);
  options.noLabel = Words(config, Dict::Label::NO);
  options.onOpen = std::move(onOpen);
  auto& list = CreateFavouritesList(parent, app, options);
  list.viewport = Fav::kList;
  list.rowHeight = Fav::kRowHeight;
  list.previewSide = static_cast<int>(std::max(Fav::kPreview.width, Fav::kPreview.height));
  Object& row = *list.rowTemplate;
  auto& card = row.AddComponent<Platform::Rectangle>();
  card.screenRect = Fav::kCard;
  card.raycastTarget = false;  // a finger on it drags the list
  row.FindChild(Names::PREVIEW)->GetComponent<Platform::Image>()->screenRect = Fav::kPreview;
  auto& title = *row.FindChild(Names::TITLE)->GetComponent<Platform::Text>();
  title.screenRect = Fav::kTitle;
  title.raycastTarget = false;
  auto& size = *row.FindChild(Names::SIZE)->GetComponent<Platform::Text>();
  size.screenRect = Fav::kSize;
  size.fontSize = Fav::kSizeFont;
  size.raycastTarget = false;
  Object& open = *row.FindChild(Names::OPEN);
  open.GetComponent<Button>()->screenRect = Fav::kOpen;
  open.FindChild(Names::LABEL)->GetComponent<Platform::Text>()->fontSize = Fav::kOpenFont;
  LayOutHeart(*row.GetComponent<FavouriteListItem>()->favouriteButton, Fav::kHeart, Layout::kSymbolFont);
  // The placeholder on a panel of its own: the screen's light backdrop would swallow light text.
  auto& emptyPanel = list.whenEmpty->AddComponent<Platform::Rectangle>();
  emptyPanel.screenRect = Fav::kEmptyText;
  emptyPanel.raycastTarget = false;
  auto& empty = *list.whenEmpty->FindChild(Names::EMPTY_TEXT)->GetComponent<Platform::Text>();
  empty.screenRect = Fav::kEmptyText;
  empty.centred = true;
  empty.raycastTarget = false;
  return list;
}

void BuildFavouritesScene(Scene& scene, const ScreenConfig& config) {
  auto& appRoot = scene.CreateRoot("App");
  auto& app = AddAppController(appRoot, config);
  auto& canvas = scene.CreateRoot("Canvas");
  canvas.AddComponent<Platform::Canvas>();

  // First the rows, so that the bar and the panels lie over a row scrolled under them.
  AddFavouritesList(canvas, app, config);

  auto& topBar = canvas.AddChild(SceneObjects::kTopBar);
  auto& barPanel = topBar.AddComponent<Platform::Rectangle>();
  barPanel.screenRect = Layout::kBar;
  barPanel.colour = {0.12f, 0.12f, 0.14f, 1};  // rows pass under it unseen
  auto& bar = topBar.AddComponent<TopBar>();
  bar.appController = &app;
  WithIcon(AddButton(topBar, SceneObjects::kBackButton, Layout::kBarBack, Words(config, Dict::Message::BACK)),
           Layout::Icons::kBack, Button::IconPlacement::BeforeLabel)
      .onClick.Add(bar, &TopBar::Back);
  auto& heading = AddLabel(topBar, SceneObjects::kText, Words(config, Dict::Message::FAVOURITES_TITLE));
  heading.screenRect = Layout::kBar;
  heading.centred = true;
  heading.raycastTarget = false;

  app.messages = &AddMessagePanels(canvas, config);
}

// The content scene's loader: the shop's, through its REST API or its public Store API, or a
// WordPress site's media item or post.
DynamicContent& AddContentLoader(Object& artwork, const ScreenConfig& config) {
  const ScreenSettings& s = config.settings;
  if (config.loader == ContentLoader::WooCommerceStore) {
    // No account: the Store API is public, and the shop's key stays out of the app.
    auto& loader = artwork.AddComponent<Tovenhal::TovenhalStoreDynamicContent>();
    const std::string product = ScreenSettings::WithShop(s.storeProductUrlTemplate, config.shop, true);
    loader.urlTemplate = product;
    std::string variation = product;
    if (const auto at = variation.find("{0}"); at != std::string::npos) variation.replace(at, 3, "{1}");
    loader.variationUrlTemplate = variation;
    loader.heightAttribute = s.heightAttribute;
    loader.widthAttribute = s.widthAttribute;
    loader.allowDimensionsOverride = s.allowDimensionsOverride;
    return loader;
  }
  if (config.loader != ContentLoader::Shop) {
    DynamicContent* loader = nullptr;
    if (config.loader == ContentLoader::WordpressMedia) {
      loader = &artwork.AddComponent<WordpressMediaDynamicContent>();
      loader->urlTemplate = ScreenSettings::WithSite(s.wordpressMediaUrlTemplate, config.site, true);
    } else {
      loader = &artwork.AddComponent<WordpressPostDynamicContent>();
      loader->urlTemplate = ScreenSettings::WithSite(s.wordpressPostUrlTemplate, config.site, true);
    }
    loader->allowDimensionsOverride = s.allowDimensionsOverride;
    if (config.siteAccount) {
      loader->authName = config.siteAccount->user;
      loader->authPass = config.siteAccount->password;
    }
    return *loader;
  }
  auto& loader = artwork.AddComponent<Tovenhal::TovenhalDynamicContent>();
  loader.urlTemplate = ScreenSettings::WithShop(s.productUrlTemplate, config.shop, true);
  loader.variationUrlTemplate = ScreenSettings::WithShop(s.variationUrlTemplate, config.shop, true);
  loader.shopBaseUrl = config.shop;
  loader.heightAttribute = s.heightAttribute;
  loader.widthAttribute = s.widthAttribute;
  loader.allowDimensionsOverride = s.allowDimensionsOverride;
  if (config.account) {
    loader.authName = config.account->user;
    loader.authPass = config.account->password;
  }
  return loader;
}

void BuildBrowserScene(Scene& scene, const ScreenConfig& config) {
  const auto& [root, app, links] = AddLinkedApp(scene, config);
  auto& browser = root.AddComponent<BrowserController>();
  browser.appController = &app;
  browser.linkController = &links;
  // The page fills the screen below the bar with the page's back and forward buttons.
  auto& webView = root.AddChild(SceneObjects::kWebView).AddComponent<Platform::WebViewObject>();
  webView.screenRect = Layout::Browser::kPage;
  browser.webView = &webView;
  auto& bar = root.AddChild("Bar");
  bar.AddComponent<Platform::Rectangle>().screenRect = Layout::kBar;
  browser.backButton =
      &WithIcon(AddButton(bar, "WebBack", Layout::kBarBack, "\u2039", Layout::kSymbolFont), Layout::Icons::kBack);
  browser.forwardButton = &WithIcon(AddButton(bar, "WebForward", Layout::kBarForward, "\u203a", Layout::kSymbolFont),
                                    Layout::Icons::kForward);
  auto& progress = bar.AddChild(SceneObjects::kProgress).AddComponent<Platform::Rectangle>();
  progress.screenRect = Layout::Browser::kProgress;
  progress.colour = Layout::Browser::kProgressColour;
  progress.raycastTarget = false;
  browser.progressBar = &progress;
  AddLabel(root, "Address", BrowserController::Url.value_or(""));
}

void BuildContentScene(Scene& scene, const ScreenConfig& config) {
  const ScreenSettings& s = config.settings;
  auto& appRoot = scene.CreateRoot("App");
  auto& app = AddAppController(appRoot, config);

  // The overlays, on one canvas.
  auto& canvas = scene.CreateRoot("Canvas");
  canvas.AddComponent<Platform::Canvas>();
  auto& messages = AddMessagePanels(canvas, config);
  app.messages = &messages;

  auto& topBar = canvas.AddChild(SceneObjects::kTopBar);
  topBar.AddComponent<Platform::Rectangle>().screenRect = Layout::kBar;
  auto& bar = topBar.AddComponent<TopBar>();
  bar.appController = &app;
  WithIcon(AddButton(topBar, SceneObjects::kBackButton, Layout::kBarBack, Words(config, Dict::Message::BACK)),
           Layout::Icons::kBack, Button::IconPlacement::BeforeLabel)
      .onClick.Add(bar, &TopBar::Back);

  // The loader and the instructions show over the wall but never keep a tap from it.
  auto& loader = canvas.AddChild(SceneObjects::kLoader);
  loader.SetActive(false);
  AddBackdrop(loader, Layout::Content::kLoader);
  auto& spinner = loader.AddChild("Spinner").AddComponent<Platform::Spinner>();
  spinner.screenRect = Layout::Content::kLoaderSpinner;
  spinner.raycastTarget = false;
  auto& loading = AddLabel(loader, SceneObjects::kText, Words(config, Dict::Label::LOADING));
  loading.screenRect = Layout::Content::kLoaderText;
  loading.centred = true;
  loading.raycastTarget = false;

  auto& instructions = canvas.AddChild(SceneObjects::kInstructions);
  instructions.SetActive(false);
  AddBackdrop(instructions, Layout::kHint);
  AddLabel(instructions, SceneObjects::kText, Words(config, Dict::Label::HINT_TAP_WALL)).centred = true;

  auto& infoObject = canvas.AddChild(SceneObjects::kInfoPanel);
  infoObject.SetActive(false);
  infoObject.AddComponent<Platform::Rectangle>().screenRect = Layout::Content::kInfoPanel;
  auto& info = infoObject.AddComponent<InfoPanel>();
  // The five lines stack from the panel's top.
  info.articleCode = &AddLabel(infoObject, "ArticleCode");
  info.title = &AddLabel(infoObject, "Title");
  info.dimensions = &AddLabel(infoObject, "Dimensions");
  info.description = &AddLabel(infoObject, "Description");
  info.description->yieldsLines = true;  // the price line below it always shows
  info.price = &AddLabel(infoObject, "Price");
  info.articleCodePrefix = Words(config, Dict::Label::ARTICLE_CODE_PREFIX);
  info.dimensionPrefix = Words(config, Dict::Label::SIZE_PREFIX);
  info.pricePrefix = Words(config, Dict::Label::PRICE_PREFIX);

  auto& ui = canvas.AddComponent<ARUIController>();
  ui.appController = &app;
  ui.instructions = &instructions;
  ui.infoPanel = &info;
  ui.loader = &loader;
  ui.messages = &messages;
  ui.helpLabel = Words(config, Dict::Label::HELP);
  auto& infoButton =
      WithIcon(AddButton(canvas, SceneObjects::kInfoButton, Layout::Content::kInfoButton, "i", Layout::kSymbolFont),
               Layout::Icons::kInfo);
  infoButton.onClick.Add(ui, &ARUIController::ToggleInfo);

  FavouriteToggleOptions toggle;
  toggle.confirmAdd = Words(config, Dict::Label::ADD_FAVOURITE_QUESTION);
  toggle.confirmRemove = Words(config, Dict::Message::FAVOURITE_REMOVE_QUESTION);
  toggle.yesLabel = Words(config, Dict::Label::YES);
  toggle.noLabel = Words(config, Dict::Label::NO);
  auto& favourite = CreateFavouriteToggle(canvas, toggle);
  LayOutHeart(favourite, Layout::Content::kFavourite, Layout::Content::kFavouriteFont);
  ui.favouriteButton = &favourite;

  // The sizes: a button in the bar that opens the list over the wall.
  auto& sizeButton = AddButton(topBar, SizeChooserNames::kButton, Layout::Content::kSizeButton);
  sizeButton.GetObject().SetActive(false);
  auto& sizeLabel = AddLabel(sizeButton.GetObject(), DialogNames::kLabel);  // the size on the wall, once known
  sizeLabel.fontSize = Layout::Content::kSizeButtonFont;
  auto& sizeList = canvas.AddChild(SizeChooserNames::kList);
  sizeList.SetActive(false);
  auto& sizePanel = sizeList.AddComponent<Platform::Rectangle>();
  sizePanel.screenRect = Layout::Content::kSizeList;
  sizePanel.colour = Layout::Content::kSizeListColour;
  auto& sizes = canvas.AddComponent<SizeChooser>();
  sizes.button = &sizeButton;
  sizes.buttonLabel = &sizeLabel;
  sizes.list = &sizeList;
  sizes.rowsArea = Layout::Content::kSizeRows;
  sizes.rowHeight = Layout::Content::kSizeRowHeight;
  sizes.rowGap = Layout::Content::kSizeRowGap;
  sizes.fontSize = Layout::Content::kSizeFont;
  sizes.markBorder = Layout::Content::kSizeMarkBorder;
  sizes.buttonFormat = Words(config, Dict::Label::SIZE_BUTTON);
  sizes.rowFormat = Words(config, Dict::Label::SIZE_ROW);
  ui.sizeChooser = &sizes;

  // The artwork's display: what gets placed.
  auto& artwork = CreateContentDisplay(scene.CreateRoot("Artwork"));
  auto& loaderComponent = AddContentLoader(artwork, config);

  auto& arRoot = scene.CreateRoot("AR");
  auto& origin = arRoot.AddChild("AR Session Origin");
  origin.AddComponent<Platform::ARSessionOrigin>();
  origin.AddComponent<Platform::ARRaycastManager>();
  auto& ar = arRoot.AddComponent<ARController>();
  ar.appController = &app;
  ar.arUIController = &ui;
  ar.dynamicContent = &loaderComponent;
  ar.failedTouchesBeforeWarning = s.failedTouchesBeforeWarning;

  // More artworks on the wall: the bar's button opens the favourites over the view, a row hangs
  // its artwork beside the others, and the selected one can be taken off again.
  ar.makeArtwork = [config](Scene& shown) -> DynamicContent& {
    return AddContentLoader(CreateContentDisplay(shown.CreateRoot("Artwork")), config);
  };
  auto& addButton = AddButton(topBar, SceneObjects::kAddArtworkButton, Layout::Content::kAddButton,
                              Words(config, Dict::Label::ADD_ARTWORK));
  addButton.GetObject().SetActive(false);
  addButton.onClick.Add(ui, &ARUIController::ToggleAddList);
  auto& removeButton = AddButton(canvas, SceneObjects::kRemoveArtworkButton, Layout::Content::kRemoveButton,
                                 Words(config, Dict::Label::REMOVE_ARTWORK), Layout::Content::kRemoveFont);
  removeButton.GetObject().SetActive(false);
  removeButton.onClick.Add(ar, &ARController::RemoveSelectedArtwork);
  ui.addButton = &addButton.GetObject();
  ui.removeButton = &removeButton.GetObject();

  auto& shots = scene.CreateRoot(SceneObjects::kCapturer);
  auto& capturer = shots.AddComponent<Platform::ScreenshotCapturer>();
  capturer.folder = config.galleryFolder;
  capturer.filePath = config.screenshotFile;
  auto& screenshotter = shots.AddComponent<Screenshotter>();
  screenshotter.capturer = &capturer;
  auto& shutter = WithIcon(
      AddButton(canvas, SceneObjects::kScreenshotButton, Layout::Content::kShutter, Words(config, Dict::Label::PHOTO)),
      Layout::Icons::kPhoto);
  shutter.onClick.Add(screenshotter, &Screenshotter::Screenshot);
  // Over the buttons at the foot too, while it shows.
  auto& addList = canvas.AddChild(SceneObjects::kAddArtworkList);
  addList.SetActive(false);
  auto& addBackdrop = addList.AddComponent<Platform::Rectangle>();
  addBackdrop.screenRect = Layout::Favourites::kList;
  addBackdrop.colour = Layout::Content::kAddListColour;
  const Platform::Handle<ARController> arHandle(&ar);
  const Platform::Handle<ARUIController> uiHandle(&ui);
  AddFavouritesList(addList, app, config, Dict::Label::HANG_FAVOURITE,
                    [arHandle, uiHandle](const ContentPtr& favourite) {
                      if (uiHandle) uiHandle->ShowAddList(false);
                      if (arHandle && favourite)
                        arHandle->AddArtwork(favourite->id, favourite->variationID, favourite->dimensions);
                    });
  ui.addList = &addList;
  for (Object* overlay :
       {&topBar, &instructions, &infoObject, &messages.GetObject(), &favourite.GetObject(), &infoButton.GetObject(),
        &shutter.GetObject(), &sizeList, &addList, &removeButton.GetObject()})
    screenshotter.hide.emplace_back(overlay);
  auto& shield = canvas.AddChild(SceneObjects::kInputShield);
  shield.SetActive(false);
  shield.AddComponent<Platform::UiElement>().screenRect = Layout::kFullScreen;
  screenshotter.inputShield = &shield;
}

}  // namespace

void AddAppScenes(Platform::SceneCatalogue& catalogue, const ScreenConfig& config) {
  catalogue.Add(SceneNames::kSplash, [config](Scene& scene) { BuildSplashScene(scene, config); });
  catalogue.Add(config.settings.startScene, [config](Scene& scene) { BuildStartScene(scene, config); });
  catalogue.Add(config.settings.contentScene, [config](Scene& scene) { BuildContentScene(scene, config); });
  catalogue.Add(config.settings.browserScene, [config](Scene& scene) { BuildBrowserScene(scene, config); });
  catalogue.Add(config.settings.qrScene, [config](Scene& scene) { BuildQRScene(scene, config); });
  catalogue.Add(config.settings.favouritesScene, [config](Scene& scene) { BuildFavouritesScene(scene, config); });
}

}  // namespace Pelmora
