#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"
#include "app/screens/Screens.h"
#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "ar/SizeChooser.h"
#include "content/ContentDisplay.h"
#include "content/DynamicContent.h"
#include "favourites/FavouriteButton.h"
#include "favourites/Favourites.h"
#include "links/BrowserController.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/Toast.h"
#include "support/TempFolder.h"
#include "support/TestHost.h"

namespace Pelmora {
namespace {

using namespace MessagePanelNames;

using Platform::Object;
using Platform::TouchPhase;
using Platform::Vector2;
using Platform::Vector3;

constexpr Vector2 kCentre{540, 960};
constexpr Vector2 kRight{800, 960};

// The app's content scene against the demo shop, in the default room.
class ContentSceneTest : public Testing::AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shop.Start()) << shop.Error();
    auto& services = engine.GetServices();
    services.http = Testing::TestHttpClient(engine.Queue());
    services.ar = room;
    services.toast = std::make_shared<Platform::RecordingToast>();
    Favourites::SetStore(Testing::TestStore(data.Path()));
  }
  void TearDown() override { engine.GetServices().http.reset(); }

  // Loads the content scene with a pending request, as a link would, and waits until the artwork
  // has arrived. An error on the way fails the case at once: the cases that place or touch the
  // artwork would otherwise pass on the empty display, whatever the shop answered.
  void Open(const std::string& id, Vector3 size = {}, Language language = Language::EN) {
    Load(id, size, language);
    ASSERT_TRUE(Testing::StepUntil(engine, [&] { return Arrived() || Testing::PanelShown(engine, kError); }));
    ASSERT_FALSE(Testing::PanelShown(engine, kError)) << Testing::PanelText(engine, kError);
    ASSERT_TRUE(Arrived());
  }
  // For the cases about an error: waits until the error panel shows.
  void OpenExpectingError(const std::string& id, Language language = Language::EN) {
    Load(id, {}, language);
    ASSERT_TRUE(Testing::StepUntil(engine, [&] { return Testing::PanelShown(engine, kError); }));
  }
  void Load(const std::string& id, Vector3 size, Language language) {
    ScreenConfig config;
    config.settings.language = language;
    config.shop = shop.BaseUrl();
    config.account = shop.Account();
    AddAppScenes(engine.Catalogue(), config);
    ARController::loadID = id;
    ARController::loadDimensions = size;
    engine.LoadScene(config.settings.contentScene);
  }

  ARController& Ar() { return *engine.CurrentScene()->FindComponent<ARController>(); }
  Object& Artwork() { return Ar().dynamicContent->GetObject(); }
  bool Shown(const char* name) { return engine.CurrentScene()->Find(name)->ActiveSelf(); }
  bool Visible() { return Artwork().FindChild(ContentDisplayNames::kBody)->ActiveSelf(); }
  bool Arrived() {
    auto* ar = engine.CurrentScene() ? engine.CurrentScene()->FindComponent<ARController>() : nullptr;
    return ar && ar->GetContent() && !ar->Loading();
  }

  // One frame with one finger (or none).
  void Touch(TouchPhase phase, Vector2 at = kCentre) {
    engine.GetInput().QueueTouches({{0, at, phase}});
    engine.Step();
  }
  void Frames(int n) { engine.RunFrames(n); }
  void Tap(Vector2 at = kCentre) {
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
  }

  Testing::TestShop shop;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room = Platform::Desktop::SimulatedRoom::Default();
  Testing::TempFolder data;
};

TEST_F(ContentSceneTest, LoaderShowsUntilTheArtworkArrivesThenTheOverlays) {
  Load("1201", {}, Language::EN);
  engine.Step();
  EXPECT_TRUE(log.Contains("Scene loaded with ID/VariantID: 1201/"));
  EXPECT_TRUE(Shown("Loader"));
  EXPECT_FALSE(Shown("InfoPanel"));
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return Arrived(); }));
  EXPECT_FALSE(Shown("Loader"));
  EXPECT_TRUE(Shown("InfoPanel"));
  EXPECT_TRUE(Shown("Instructions"));
  EXPECT_FALSE(Visible());  // loading does not show the artwork; placing does
  EXPECT_EQ(BrowserController::Url, Ar().GetContent()->webPage);
}

TEST_F(ContentSceneTest, TapPlacesTheArtworkUprightFacingTheCamera) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {0.7f, 1.0f, 0}));
  Touch(TouchPhase::Began);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_TRUE(Visible());
  EXPECT_FALSE(Shown("Instructions"));
  const Vector3 p = Artwork().Position();
  EXPECT_NEAR(p.x, 0, 1e-4);
  EXPECT_NEAR(p.y, 1.6, 1e-4);
  EXPECT_NEAR(p.z, 2.5, 1e-4);
  const Vector3 forward = Artwork().Forward();
  EXPECT_NEAR(forward.x, 0, 1e-4);
  EXPECT_NEAR(forward.y, 0, 1e-4);
  EXPECT_NEAR(forward.z, -1, 1e-4);
  EXPECT_NEAR(Artwork().LossyScale().x, 0.7f, 1e-6);
}

TEST_F(ContentSceneTest, OffCentrePlacementTurnsOnlyAboutTheVerticalAxis) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  for (Vector2 at : {kRight, Vector2{100, 1300}, Vector2{1000, 750}}) {
    Touch(TouchPhase::Began, at);
    Touch(TouchPhase::Ended, at);
    ASSERT_TRUE(Ar().ContentPlaced());
    const Vector3 euler = Artwork().Rotation().EulerAngles();
    EXPECT_NEAR(std::fmod(euler.x + 180, 360) - 180, 0, 1e-3);
    EXPECT_NEAR(std::fmod(euler.z + 180, 360) - 180, 0, 1e-3);
    // Forward lies level and points at the camera, seen from above.
    const Vector3 toCamera = room->CameraPose().position - Artwork().Position();
    const Vector3 level = Vector3{toCamera.x, 0, toCamera.z}.Normalized();
    const Vector3 forward = Artwork().Forward();
    EXPECT_NEAR(forward.y, 0, 1e-4);
    EXPECT_NEAR(forward.x, level.x, 1e-4);
    EXPECT_NEAR(forward.z, level.z, 1e-4);
    Tap(at);  // pick it up again for the next spot
    ASSERT_FALSE(Ar().ContentPlaced());
  }
}

TEST_F(ContentSceneTest, DragMovesTheArtworkOnlyAfterATapsTime) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  Touch(TouchPhase::Began);
  const Vector3 placed = Artwork().Position();
  Touch(TouchPhase::Moved, kRight);  // 1/60 s: still a tap
  EXPECT_EQ(Artwork().Position(), placed);
  for (int i = 0; i < 12; ++i) Touch(TouchPhase::Moved, kRight);  // 13/60 s > 0.2 s
  EXPECT_GT(Artwork().Position().x, 0.3f);
  Touch(TouchPhase::Ended, kRight);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_TRUE(Visible());
}

// Dragged down the wall, the 1 m high artwork stops with its foot 5 cm above the sofa's back
// (0.85 m) and stays there over the sofa itself, which is no surface; a tap on the sofa misses.
// The info panel, which covers the sofa, is put away first.
TEST_F(ContentSceneTest, TheArtworkDraggedDownStopsAboveTheSofaAndATapOnTheSofaMisses) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {0.7f, 1.0f, 0}));
  Ar().arUIController->ShowInfo(false);
  auto onScreen = [&](Vector3 p) { return *room->camera.Project(p); };
  const Vector2 aboveSofa = onScreen({0.2f, 0.95f, 2.5f}), seat = onScreen({0.2f, 0.46f, 1.9f});
  Touch(TouchPhase::Began);
  for (int i = 0; i < 13; ++i) Touch(TouchPhase::Moved, aboveSofa);
  EXPECT_NEAR(Artwork().Position().x, 0.2f, 1e-3);
  EXPECT_NEAR(Artwork().Position().y, 1.4f, 1e-3);
  for (int i = 0; i < 3; ++i) Touch(TouchPhase::Moved, seat);
  Touch(TouchPhase::Ended, seat);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_NEAR(Artwork().Position().y, 1.4f, 1e-3);
  EXPECT_NEAR(Artwork().Position().z, 2.5f, 1e-3);

  Tap(onScreen({0.2f, 1.4f, 2.5f}));  // picks it up
  ASSERT_FALSE(Ar().ContentPlaced());
  log.Clear();
  Tap(seat);
  EXPECT_FALSE(Ar().ContentPlaced());
  EXPECT_TRUE(log.Contains("Failed AR placement"));
}

TEST_F(ContentSceneTest, ShortTapPicksThePlacedArtworkUpAndTheNextTapPlacesItAgain) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  Tap();
  ASSERT_TRUE(Ar().ContentPlaced());
  Touch(TouchPhase::Began, kRight);
  for (int i = 0; i < 4; ++i) Touch(TouchPhase::Moved, kRight);
  Touch(TouchPhase::Ended, kRight);  // 0.1 s after it began
  EXPECT_FALSE(Ar().ContentPlaced());
  EXPECT_FALSE(Visible());
  Tap(kRight);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_GT(Artwork().Position().x, 0.3f);
}

// A drag that ends over the info panel is over all the same: the next short tap picks the
// artwork up.
TEST_F(ContentSceneTest, ADragEndedOverThePanelLeavesTheNextTapToPickTheArtworkUp) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  const auto* panel = engine.CurrentScene()->Find("InfoPanel")->GetComponentInChildren<Platform::UiElement>();
  ASSERT_TRUE(panel && panel->screenRect);
  const Vector2 overPanel{panel->screenRect->x + panel->screenRect->width / 2,
                          panel->screenRect->y + panel->screenRect->height / 2};
  Touch(TouchPhase::Began);
  ASSERT_TRUE(Ar().ContentPlaced());
  for (int i = 0; i < 13; ++i) Touch(TouchPhase::Moved, kRight);
  Touch(TouchPhase::Moved, overPanel);
  Touch(TouchPhase::Ended, overPanel);
  Tap(kRight);
  EXPECT_FALSE(Ar().ContentPlaced());
}

TEST_F(ContentSceneTest, LongStillTouchAndTwoFingersChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  Tap();
  const Vector3 placed = Artwork().Position();
  Touch(TouchPhase::Began, kRight);
  for (int i = 0; i < 60; ++i) Touch(TouchPhase::Stationary, kRight);
  Touch(TouchPhase::Ended, kRight);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_EQ(Artwork().Position(), placed);

  log.Clear();
  for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}) {
    engine.GetInput().QueueTouches({{0, kRight, phase}, {1, kCentre, phase}});
    engine.Step();
  }
  EXPECT_FALSE(log.Contains("Touch"));
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_EQ(Artwork().Position(), placed);
}

TEST_F(ContentSceneTest, ThirdMissInARowWarnsInTheAppsLanguageAndAHitHidesIt) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {}, Language::NL));
  room->planes.clear();  // a room the camera cannot make out
  Tap();
  Tap();
  EXPECT_FALSE(Testing::PanelShown(engine, kWarning));
  Tap();
  ASSERT_TRUE(Testing::PanelShown(engine, kWarning));
  EXPECT_EQ(Testing::PanelText(engine, kWarning), "Te weinig meetpunten. Zorg voor meer contrast op de muur.");
  Object* warning = Testing::Panel(engine, kWarning);
  EXPECT_EQ(warning->GetComponent<Message>()->buttonText->text, "HULP");
  EXPECT_EQ(log.Texts(Platform::LogLevel::Warning).back(), "Error:NotEnoughDataPoints");

  *room = *Platform::Desktop::SimulatedRoom::Default();
  Tap();
  EXPECT_FALSE(Testing::PanelShown(engine, kWarning));
  EXPECT_TRUE(Ar().ContentPlaced());
}

TEST_F(ContentSceneTest, HitResetsTheMissCount) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  auto walls = room->planes;
  room->planes.clear();
  Tap();
  room->planes = walls;
  Tap();
  Tap(kRight);  // picks it up
  room->planes.clear();
  Tap();
  Tap();
  EXPECT_FALSE(Testing::PanelShown(engine, kWarning));
}

TEST_F(ContentSceneTest, HelpButtonOpensTheHelpPageInTheBrowserScene) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  room->planes.clear();
  for (int i = 0; i < 3; ++i) Tap();
  Testing::Panel(engine, kWarning)->FindChild(kButton)->GetComponent<Platform::Button>()->Tap();
  engine.Step();
  EXPECT_EQ(engine.CurrentSceneName(), "Browser");
  EXPECT_EQ(BrowserController::Url, shop.BaseUrl() + "/help/");
  EXPECT_EQ(AppController::history.back(), "Content");
}

TEST_F(ContentSceneTest, TouchOnAnOverlayButtonDoesNotPlace) {
  ASSERT_NO_FATAL_FAILURE(Open("1201"));
  // A touch on a button clicks it as well, so these are ones that leave the scene as it is.
  Tap({130, 130});   // the info button
  Tap({600, 1850});  // the top bar beside its back button
  EXPECT_FALSE(Ar().ContentPlaced());
}

TEST_F(ContentSceneTest, ContentErrorShowsTheErrorAndHidesTheLoader) {
  ASSERT_NO_FATAL_FAILURE(OpenExpectingError("999", Language::NL));
  EXPECT_EQ(Testing::PanelText(engine, kError), "Object niet gevonden.");
  EXPECT_FALSE(Shown("Loader"));
  // Still loading as far as new requests go: this scene loads nothing else.
  Ar().LoadContent(std::string("1201"), std::nullopt);
  EXPECT_FALSE(Shown("Loader"));
  EXPECT_FALSE(AppController::Error.has_value());
  // The visitor can still place the empty display.
  Testing::Panel(engine, kError)->SetActive(false);
  Tap();
  EXPECT_TRUE(Ar().ContentPlaced());
}

TEST_F(ContentSceneTest, SizeListOffersTheShopsSizesAndChoosingOneResizesThePlacedArtworkInPlace) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {0.7f, 1.0f, 0}));
  Tap();
  ASSERT_TRUE(Ar().ContentPlaced());
  auto& chooser = *engine.CurrentScene()->FindComponent<SizeChooser>();
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return chooser.SizesKnown(); }));
  // Smallest first, each with its price, the one on the wall marked; the bar says which it is.
  EXPECT_EQ(chooser.RowTexts(), (std::vector<std::string>{"30 \u00d7 40 cm   \u20ac 89", "50 \u00d7 70 cm   \u20ac 165",
                                                          "70 \u00d7 100 cm   \u20ac 245"}));
  EXPECT_EQ(chooser.Current(), 2u);
  EXPECT_TRUE(chooser.button->GetObject().ActiveInHierarchy());
  EXPECT_EQ(chooser.buttonLabel->text, "Size: 70 \u00d7 100 cm");
  const Vector3 centre = Artwork().Position();

  ASSERT_TRUE(chooser.button->Tap());
  ASSERT_TRUE(chooser.IsOpen());
  ASSERT_TRUE(chooser.Row(0)->Tap());
  EXPECT_FALSE(chooser.IsOpen());
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return !Ar().dynamicContent->ChoosingSize(); }));
  Frames(1);
  // Still on the wall where it was, at its new true width; the panel and the heart follow.
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_TRUE(Visible());
  EXPECT_NEAR((Artwork().Position() - centre).Magnitude(), 0, 1e-6);
  EXPECT_NEAR(Artwork().LossyScale().x, 0.3f, 1e-6);
  EXPECT_EQ(Ar().GetContent()->variationID, "1213");
  EXPECT_EQ(engine.CurrentScene()->Find("Dimensions")->GetComponent<Platform::Text>()->text, "Size: 30 cm x 40 cm");
  EXPECT_EQ(engine.CurrentScene()->Find("Price")->GetComponent<Platform::Text>()->text, "Price: \u20ac 89");
  EXPECT_EQ(engine.CurrentScene()->FindComponent<FavouriteButton>()->content, Ar().GetContent());
  EXPECT_EQ(BrowserController::Url, Ar().GetContent()->webPage);
  EXPECT_EQ(chooser.Current(), 0u);
  EXPECT_EQ(chooser.buttonLabel->text, "Size: 30 \u00d7 40 cm");
  EXPECT_FALSE(Ar().ChooseSize(Vector2{0.33f, 0.4f}));

  // A shop that sells one size gives no button.
  chooser.SetSizes({chooser.Sizes().front()}, Ar().GetContent());
  EXPECT_FALSE(chooser.button->GetObject().ActiveSelf());
  chooser.Open();
  EXPECT_FALSE(chooser.IsOpen());
}

// The back key closes a list laid over the view before it leaves the scene.
TEST_F(ContentSceneTest, TheBackKeyClosesTheSizeListAndTheAddListBeforeItLeaves) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {0.7f, 1.0f, 0}));
  Tap();
  auto& chooser = *engine.CurrentScene()->FindComponent<SizeChooser>();
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return chooser.SizesKnown(); }));
  auto& ui = *Ar().arUIController;
  const std::string scene = engine.CurrentSceneName();
  auto back = [&] {
    engine.GetInput().QueueKeyDown(Platform::Key::Back);
    engine.Step();
  };
  ASSERT_TRUE(chooser.button->Tap());
  ASSERT_TRUE(chooser.IsOpen());
  back();
  EXPECT_FALSE(chooser.IsOpen());
  ui.ShowAddList();
  back();
  EXPECT_FALSE(ui.AddListShown());
  EXPECT_EQ(engine.CurrentSceneName(), scene);
  EXPECT_TRUE(Ar().ContentPlaced());
}

TEST_F(ContentSceneTest, AddedArtworksAreSelectedByATouchAndTheSelectedOneIsRemoved) {
  ASSERT_NO_FATAL_FAILURE(Open("1201", {0.7f, 1.0f, 0}));
  auto* ui = engine.CurrentScene()->FindComponent<ARUIController>();
  // Nothing is on the wall yet: nothing to hang beside.
  EXPECT_EQ(Ar().AddArtwork(std::string("1202"), std::nullopt, {}), ARController::Adding::NotNow);
  EXPECT_FALSE(ui->addButton->ActiveSelf());
  Tap();
  ASSERT_TRUE(Ar().ContentPlaced());
  EXPECT_TRUE(ui->addButton->ActiveSelf());
  EXPECT_FALSE(ui->removeButton->ActiveSelf());
  Object* first = &Artwork();

  ASSERT_EQ(Ar().AddArtwork(std::string("1204"), std::string("1252"), {0.3f, 0.3f, 0}), ARController::Adding::Started);
  ASSERT_TRUE(Testing::StepUntil(engine, [&] { return !Ar().AddingArtwork(); }));
  ASSERT_EQ(Ar().Artworks().size(), 2u);
  // The new one is selected: the panel, the heart and the browser tell of it.
  EXPECT_EQ(Ar().Selected(), 1u);
  EXPECT_EQ(Ar().GetContent()->variationID, "1252");
  EXPECT_EQ(engine.CurrentScene()->Find("Dimensions")->GetComponent<Platform::Text>()->text, "Size: 30 cm x 30 cm");
  EXPECT_EQ(engine.CurrentScene()->FindComponent<FavouriteButton>()->content, Ar().GetContent());
  EXPECT_TRUE(ui->removeButton->ActiveSelf());
  Object* second = &Artwork();
  EXPECT_NE(second, first);
  // Beside the first, to the viewer's right, 0.1 m apart and at the same height.
  EXPECT_NEAR(second->Position().x - first->Position().x, 0.35f + 0.1f + 0.15f, 1e-4);
  EXPECT_NEAR(second->Position().y, first->Position().y, 1e-4);

  // A touch on the first selects it and leaves both where they are.
  const Vector3 before = second->Position();
  Tap(kCentre);
  EXPECT_EQ(Ar().Selected(), 0u);
  EXPECT_EQ(&Artwork(), first);
  EXPECT_TRUE(Ar().ContentPlaced());
  EXPECT_EQ(second->Position(), before);
  EXPECT_EQ(engine.CurrentScene()->Find("Dimensions")->GetComponent<Platform::Text>()->text, "Size: 70 cm x 100 cm");

  // Removed, it leaves the wall, and the other is the selected one.
  Ar().RemoveSelectedArtwork();
  Frames(1);
  ASSERT_EQ(Ar().Artworks().size(), 1u);
  EXPECT_EQ(&Artwork(), second);
  EXPECT_EQ(Ar().GetContent()->variationID, "1252");
  EXPECT_FALSE(ui->removeButton->ActiveSelf());
  Ar().RemoveSelectedArtwork();  // the last one stays
  EXPECT_EQ(Ar().Artworks().size(), 1u);
}

TEST(InfoPanel, LinesShowCentimetresAndThePriceInTheDevicesCulture) {
  Platform::Object object("Info");
  auto& info = object.AddComponent<InfoPanel>();
  auto& a = object.AddChild("a").AddComponent<Platform::Text>();
  auto& d = object.AddChild("d").AddComponent<Platform::Text>();
  auto& p = object.AddChild("p").AddComponent<Platform::Text>();
  info.articleCode = &a;
  info.dimensions = &d;
  info.price = &p;
  auto content = std::make_shared<Content>();
  content->dimensions = {0.3f, 0.4f, 0};
  content->price = 49.95f;
  struct Case {
    Platform::Culture culture;
    const char* price;
  } cases[] = {{Platform::Culture::Invariant(), "Price: € 49.95"},
               {Platform::Culture::DecimalComma(), "Price: € 49,95"}};
  for (const auto& c : cases) {
    Platform::Culture::SetCurrent(c.culture);
    info.SetContent(content);
    EXPECT_EQ(d.text, "Size: 30 cm x 40 cm");
    EXPECT_EQ(p.text, c.price);
    EXPECT_EQ(a.text, "Article ID: ");
  }
  content->dimensions = {0.5f, 0.7f, 0};
  content->price = 0;
  info.SetContent(content);
  EXPECT_EQ(d.text, "Size: 50 cm x 70 cm");
  EXPECT_EQ(p.text, "Price: € 0");
  Platform::Culture::ResetProcessState();
}

}  // namespace
}  // namespace Pelmora
