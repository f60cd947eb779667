// The app in its real GTK window, driven with input synthesized by xdotool and read back from
// what the window shows. Needs an X display (the test command runs it under xvfb-run) and
// xdotool; skips without them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "app/screens/Screens.h"
#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "ar/SizeChooser.h"
#include "demoshop/DemoShop.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/Favourites.h"
#include "favourites/FavouritesList.h"
#include "host/DesktopHost.h"
#include "host/FrameLoop.h"
#include "host/VisibleScreen.h"
#include "host/Visitor.h"
#include "messages/MessagePanels.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/gtk/AppWindow.h"
#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/services/WebView.h"
#include "runner/Subprocess.h"
#include "support/HostileInputRow.h"
#include "support/PictureFiles.h"
#include "support/PngFile.h"
#include "support/QRPictures.h"
#include "support/TempFolder.h"
#include "support/VideoFile.h"

namespace Pelmora::Runner {
namespace {

using Host::DesktopHost;
using Host::HostOptions;
using Platform::Desktop::AppWindow;
using Platform::Desktop::ArgbImage;
using Platform::Desktop::WebKitViewFactory;

// Gives what the command printed, or none when it failed.
std::optional<std::string> Shell(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

bool ShadeOfWall(std::uint32_t p) {
  // The wall's colour (232, 228, 220), lit or in shadow.
  const double r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
  const double k = (r * 232 + g * 228 + b * 220) / (232.0 * 232 + 228.0 * 228 + 220.0 * 220);
  return std::fabs(r - 232 * k) <= 4 && std::fabs(g - 228 * k) <= 4 && std::fabs(b - 220 * k) <= 4;
}

struct Span {
  int first = -1, last = -1;
  int Width() const { return first < 0 ? 0 : last - first + 1; }
  double Centre() const { return (first + last + 1) / 2.0; }
};

// The artwork along one row of the window's picture: what is neither wall nor shadow.
Span ArtworkAlongRow(const ArgbImage& image, int row) {
  Span span;
  for (int c = 0; c < image.width; ++c)
    if (!ShadeOfWall(image.At(c, row))) {
      if (span.first < 0) span.first = c;
      span.last = c;
    }
  return span;
}

// Each stretch of a row that is not wall, from the left: the artworks side by side.
std::vector<Span> ArtworksAlongRow(const ArgbImage& image, int row) {
  std::vector<Span> spans;
  for (int c = 0; c < image.width; ++c) {
    if (ShadeOfWall(image.At(c, row))) continue;
    if (spans.empty() || spans.back().last != c - 1) spans.push_back({c, c});
    spans.back().last = c;
  }
  return spans;
}

Span ArtworkAlongColumn(const ArgbImage& image, int column, int from, int to) {
  Span span;
  for (int r = from; r < to; ++r)
    if (!ShadeOfWall(image.At(column, r))) {
      if (span.first < 0) span.first = r;
      span.last = r;
    }
  return span;
}

// The share of the window's pixels that differ clearly from the screenshot at the same place
// (each window pixel against the mean of the 2 x 2 screenshot pixels under it).
double DifferingShare(const ArgbImage& window, const Platform::Desktop::RgbImage& shot) {
  if (window.width * 2 != shot.width || window.height * 2 != shot.height) return 1;
  int differing = 0;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x) {
      const std::uint32_t p = window.At(x, y);
      const int seen[3] = {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff),
                           static_cast<int>(p & 0xff)};
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += Testing::PixelAt(shot, 2 * x + dx, 2 * y + dy)[c];
        if (std::abs(sum / 4 - seen[c]) > 24) {
          ++differing;
          break;
        }
      }
    }
  return static_cast<double>(differing) / (window.width * window.height);
}

// The share of a rectangle of the screen (pixels, origin bottom left) where the window's frame
// has a pixel that `counts`.
double ShareOf(const AppWindow& window, const Platform::Rect& rect, const std::function<bool(std::uint32_t)>& counts) {
  const AppWindow::Area area = window.WindowArea(rect);
  int hits = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) hits += counts(window.Frame().At(x, y));
  return static_cast<double>(hits) / (area.width * area.height);
}

// The widest run along a row of the pink of the demo shop's first picture, and the first row
// where it is as wide as `atLeast`.
struct PinkBand {
  int widest = 0;
  int top = -1;
};

PinkBand FindPinkBand(const ArgbImage& image, int atLeast = 100) {
  PinkBand band;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0, run = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
      run = r > 200 && g < 80 && b > 60 && b < 160 ? run + 1 : 0;
      band.widest = std::max(band.widest, run);
      if (run >= atLeast && band.top < 0) band.top = y;
    }
  return band;
}

int WidestPinkRun(const ArgbImage& image) { return FindPinkBand(image).widest; }

// The demo shop's AR buttons are of a blue (#1f5c8b) that only its page shows.
bool ArButtonBlue(std::uint32_t p) {
  const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
  return std::abs(r - 31) <= 8 && std::abs(g - 92) <= 8 && std::abs(b - 139) <= 8;
}

// The topmost AR button in a picture: its centre, and the box of every such blue pixel.
struct ArButtons {
  bool found = false;
  int x = 0, y = 0, firstFoot = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

ArButtons FindArButtons(const ArgbImage& image) {
  ArButtons buttons;
  for (int r = 0; r < image.height; ++r)
    for (int c = 0; c < image.width; ++c)
      if (ArButtonBlue(image.At(c, r))) {
        buttons.left = std::min(buttons.left, c), buttons.right = std::max(buttons.right, c);
        buttons.top = std::min(buttons.top, r), buttons.bottom = std::max(buttons.bottom, r);
        if (buttons.found) continue;
        buttons.found = true;
        int end = c, foot = r;
        while (end + 1 < image.width && ArButtonBlue(image.At(end + 1, r))) ++end;
        while (foot + 1 < image.height && ArButtonBlue(image.At(c, foot + 1))) ++foot;
        buttons.x = (c + end) / 2, buttons.y = (r + foot) / 2, buttons.firstFoot = foot;
      }
  return buttons;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    if (!Shell("command -v xdotool")) GTEST_SKIP() << "no xdotool";
    setenv("GSK_RENDERER", "cairo", 0);
    setenv("GTK_A11Y", "none", 0);

    HostOptions options;
    options.dataDir = temp.Path();
    options.logLevel = Platform::LogLevel::Error;
    ASSERT_NO_FATAL_FAILURE(Prepare(options));
    auto started = DesktopHost::Start(options);
    ASSERT_TRUE(started) << started.error();
    host = std::move(*started);
    AppWindow::Options look;
    look.title = "Pelmora test " + std::to_string(getpid());
    // The latest notice stays on, as long as the test needs it.
    look.notice = [this]() -> std::optional<std::string> {
      if (host->Notices().empty()) return std::nullopt;
      return host->Notices().back();
    };
    auto opened = AppWindow::Open(host->GetEngine(), host->Room(), look);
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(*opened);

    // Pages show inside the app's window, as `pelmora` has them.
    auto views = WebKitViewFactory::Open(Engine().OnBeforeFrame, false);
    ASSERT_TRUE(views) << views.error();
    Engine().GetServices().webViews = std::move(*views);

    LoadFirstScene();
    ASSERT_TRUE(StepUntil([&] {
      if (auto id = Shell("xdotool search --name '^" + look.title + "$'")) windowId = id->substr(0, id->find('\n'));
      return !windowId.empty();
    })) << "the window did not appear";
    // Frames until the window has its size and the content's overlays show.
    ASSERT_TRUE(StepUntil([&] { return window->Frame().width == 540 && window->Frame().height == 960; }));
  }

  // The content scene with the demo artwork arrived, as a deep link to the start scene opens it.
  void ShowArtwork() {
    Platform::DeepLinkReceiver::Activate("https://ar.demo.pelmora.example/?id=1201&height=100&width=70");
    ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }))
        << "the artwork did not arrive";
    Frames(2);
  }
  bool InScene(const std::string& name) { return Engine().CurrentSceneName() == name; }

  // The scene's capturer, saving into the test's folder; what the window showed while it
  // captured goes to shownWhileCapturing.
  Platform::ScreenshotCapturer* WatchedCapturer() {
    auto* capturer = Host::VisibleScreen(Engine()).Find<Platform::ScreenshotCapturer>();
    if (!capturer) return nullptr;
    capturer->folder = temp.Path() / "gallery";
    capturer->filePath.reset();
    watch = Engine().OnAfterFrame.Subscribe([this, capturer] {
      if (capturer->Capturing()) shownWhileCapturing = window->Frame();
    });
    return capturer;
  }

  // What a fixture of its own adds to the host.
  virtual void Prepare(HostOptions&) {}
  // The tests begin at the start scene, where links arrive.
  virtual void LoadFirstScene() { Engine().LoadScene(host->Config().settings.startScene); }

  Platform::Engine& Engine() { return host->GetEngine(); }

  // Frames (1/60 s of app time each) until `done`, for at most 20 s of real time.
  // The window's events arrive from the X server between frames.
  bool StepUntil(const std::function<bool()>& done) {
    return Host::Run(Engine(), done, Host::Pacing::AsFastAsWorkArrives, 20,
                     [](const Host::FrameTime&) { usleep(2000); }) == Host::RunEnd::Done;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine().Step(), usleep(2000);
  }

  // xdotool with the window's id in place of WID; then frames until the X server's events
  // have come in.
  void Xdo(const std::string& arguments) {
    // Other tests' windows may have come up over this one on the shared display.
    std::string command = "xdotool windowraise WID windowfocus WID " + arguments;
    for (std::size_t at; (at = command.find("WID")) != std::string::npos;) command.replace(at, 3, windowId);
    ASSERT_TRUE(Shell(command)) << command;
    // The events reach the window through the X server: frames until what they were sent for
    // shows.
    ASSERT_TRUE(until) << "nothing to wait for after " << command;
    ASSERT_TRUE(StepUntil(std::exchange(until, nullptr))) << command << " had no effect";
  }
  void Click(int x, int y) {
    Xdo("mousemove --window WID " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  // The browser scene's view once its first page has loaded and shows in the window.
  Platform::WebView* BrowserPageShown() {
    auto* object = Host::VisibleScreen(Engine()).Find<Platform::WebViewObject>();
    Platform::WebView* view = object ? object->View() : nullptr;
    if (!view) return nullptr;
    bool loaded = false;
    auto finished = view->OnPageFinished.Subscribe([&](Platform::WebView&, const std::string&) { loaded = true; });
    return StepUntil([&] { return loaded && !view->Loading() && window->ShowsPage(); }) ? view : nullptr;
  }
  // Turns the mouse wheel over the page until an AR link shows, each turn once the page has
  // moved.
  ArButtons ScrollToArButton() {
    for (int turn = 0; turn < 12 && !HasFatalFailure(); ++turn) {
      const ArgbImage before = window->Picture();
      // Wholly in view, so that the click lands on it.
      if (const ArButtons buttons = FindArButtons(before); buttons.found && buttons.firstFoot < before.height - 2) {
        // One turn of the wheel can move the page in more than one step: the link is clicked
        // where it comes to rest.
        Frames(50);
        if (window->Picture().pixels == before.pixels) return buttons;
        continue;
      }
      Until([&] { return window->Picture().pixels != before.pixels; });
      Xdo("mousemove --window WID 270 500 click 5");
    }
    return FindArButtons(window->Picture());
  }
  // A click in the middle of the scene's button `name`, once the scene has laid it out.
  void ClickButton(const std::string& name) {
    std::optional<Platform::Rect> rect;
    ASSERT_TRUE(StepUntil([&] {
      for (const Platform::Button* button : Engine().CurrentScene()->FindComponents<Platform::Button>(false))
        if (button->GetObject().name == name && button->screenRect && button->screenRect->width > 0)
          rect = button->screenRect;
      return rect.has_value();
    })) << "no button "
        << name;
    const AppWindow::Area area = window->WindowArea(*rect);
    Click(area.x + area.width / 2, area.y + area.height / 2);
  }
  // What the next Xdo or Click waits for.
  void Until(std::function<bool()> done) { until = std::move(done); }
  // A click that may change nothing: it is done once the app has seen the button let go.
  void ClickAndRelease(int x, int y, const std::string& click = "click 1") {
    bool released = false;
    auto seen = Engine().OnAfterFrame.Subscribe([&] {
      const auto& input = Engine().GetInput();
      if (input.TouchCount() == 1 && input.GetTouch(0).phase == Platform::TouchPhase::Ended) released = true;
    });
    Until([&] { return released; });
    Xdo("mousemove --window WID " + std::to_string(x) + " " + std::to_string(y) + " " + click);
    Frames(3);
  }

  // The finger is where the pointer is at (x, y) of the window: the screen at half size.
  bool FingerAt(int x, int y) {
    const auto& input = Engine().GetInput();
    if (input.TouchCount() != 1) return false;
    const Platform::Vector2 p = input.GetTouch(0).position;
    return std::fabs(p.x - 2 * x) <= 1 && std::fabs(p.y - (1920 - 2 * y)) <= 1;
  }
  ARController& Ar() { return *Host::VisibleScreen(Engine()).Find<ARController>(); }
  Platform::Object& Artwork() { return Ar().dynamicContent->GetObject(); }
  bool Placed() { return Ar().ContentPlaced(); }
  // A dialog on screen (the templates it is made from are hidden).
  Dialog* ShownDialog() {
    auto shown = Engine().CurrentScene()->FindComponents<Dialog>(false);
    return shown.empty() ? nullptr : shown.front();
  }

  Testing::TempFolder temp;
  std::unique_ptr<DesktopHost> host;
  std::unique_ptr<AppWindow> window;
  std::string windowId;
  std::function<bool()> until;
  ArgbImage shownWhileCapturing;
  Platform::ScopedConnection watch;
};

constexpr const char* kDemoLink = "https://ar.demo.pelmora.example/?id=1201&height=100&width=70";

// 0.7 m at 4.5 m in a 540 x 960 window: 0.7 / 4.5 x 480 / tan 30 degrees = 129.3 pixels.
constexpr double kArtworkWidth = 129.3;

TEST_F(WindowTest, AClickOnTheWallPlacesTheArtworkAtItsTrueWidthAndADragCarriesItUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 480);
  Frames(2);
  const Span placed = ArtworkAlongRow(window->Frame(), 480);
  EXPECT_NEAR(placed.Width(), kArtworkWidth, 3);
  EXPECT_NEAR(placed.Centre(), 270, 2);

  // Held for longer than a tap, then moved up the wall: the artwork follows and stays under the
  // pointer.
  Until([&] { return Engine().GetInput().TouchCount() == 1; });
  Xdo("mousemove --window WID 270 480 mousedown 1");
  Frames(20);
  for (int step = 1; step <= 5; ++step) {
    const int x = 270 + 16 * step, y = 480 - 10 * step;
    Until([&] { return FingerAt(x, y); });
    Xdo("mousemove --window WID " + std::to_string(x) + " " + std::to_string(y));
  }
  Until([&] { return Engine().GetInput().TouchCount() == 0; });
  Xdo("mouseup 1");
  Frames(2);
  EXPECT_TRUE(Placed());
  const Span moved = ArtworkAlongRow(window->Frame(), 430);
  EXPECT_NEAR(moved.Centre(), 350, 2);
  EXPECT_NEAR(moved.Width(), kArtworkWidth, 3);
  // Its top edge: 1 m high, 184.7 px, centred on the pointer.
  const Span down = ArtworkAlongColumn(window->Frame(), 350, 150, 600);
  EXPECT_NEAR(down.first, 430 - 184.7 / 2, 2);

  // A short click picks it up: only the wall is left there.
  Until([&] { return !Placed(); });
  Click(350, 430);
  Frames(1);
  EXPECT_EQ(ArtworkAlongRow(window->Frame(), 430).Width(), 0);
}

TEST_F(WindowTest, TheSizeListOpensAndASizeChosenThereResizesTheArtworkAroundItsCentre) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(300, 480);
  Frames(2);
  ASSERT_NEAR(ArtworkAlongRow(window->Frame(), 480).Centre(), 300, 2);
  auto* chooser = Host::VisibleScreen(Engine()).Find<SizeChooser>();
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(StepUntil([&] { return chooser->SizesKnown(); }));
  Until([&] { return chooser->IsOpen(); });
  ClickButton(SizeChooserNames::kButton);
  Frames(2);
  // The list's dark panel lies over the artwork, with the first size's light button at its top.
  const std::uint32_t over = window->Frame().At(300, 420);
  for (int shift : {16, 8, 0}) EXPECT_LT(over >> shift & 0xff, 60u);
  const std::uint32_t face = window->Frame().At(60, 125);
  EXPECT_GT(face >> 16 & 0xff, 220u);
  EXPECT_GT(face & 0xff, 220u);

  Until([&] { return !chooser->IsOpen() && Ar().GetContent()->variationID == "1213"; });
  ClickButton(std::string(SizeChooserNames::kRow) + " 1");
  ASSERT_TRUE(StepUntil([&] { return !Ar().dynamicContent->ChoosingSize(); }));
  Frames(2);
  // 0.3 m at 4.5 m: 0.3 / 4.5 x 480 / tan 30 degrees = 55.4 pixels, about the same centre.
  const Span resized = ArtworkAlongRow(window->Frame(), 480);
  EXPECT_NEAR(resized.Width(), 55.4, 3);
  EXPECT_NEAR(resized.Centre(), 300, 2);
  EXPECT_TRUE(Placed());
}

// The window's picture as the toolkit draws it (the app's frame, not the page over it).
ArgbImage DrawnByTheToolkit(GtkWidget* window) {
  GtkWidget* picture = window;
  while (picture && !GTK_IS_PICTURE(picture)) {
    GtkWidget* child = gtk_widget_get_first_child(picture);
    picture = child ? child : nullptr;
  }
  ArgbImage image;
  if (!picture) return image;
  GtkSnapshot* snapshot = gtk_snapshot_new();
  GTK_WIDGET_GET_CLASS(picture)->snapshot(picture, snapshot);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (!node) return image;
  const int w = gtk_widget_get_width(picture), h = gtk_widget_get_height(picture);
  const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(w), static_cast<float>(h));
  GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
  gsk_render_node_unref(node);
  image.Resize(w, h);
  gdk_texture_download(texture, reinterpret_cast<guchar*>(image.pixels.data()), w * sizeof(std::uint32_t));
  g_object_unref(texture);
  return image;
}

// A frame of a drag is put together from what changed since the last; each is still exactly the
// whole drawing of what the app shows, and the toolkit shows it pixel for pixel.
TEST_F(WindowTest, EveryFrameOfADragIsTheWholeDrawingAndTheToolkitShowsItAsDrawn) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 480);
  Frames(2);
  GListModel* windows = gtk_window_get_toplevels();
  ASSERT_EQ(g_list_model_get_n_items(windows), 1u);
  GtkWidget* toplevel = GTK_WIDGET(g_list_model_get_item(windows, 0));
  g_object_unref(toplevel);

  Until([&] { return Engine().GetInput().TouchCount() == 1; });
  Xdo("mousemove --window WID 270 480 mousedown 1");
  Frames(20);
  // Right, down, back across the start and up past it: the artwork's old place is uncovered on
  // every side in turn, and it passes under the info panel.
  const std::vector<std::pair<int, int>> path{{300, 480}, {330, 530}, {240, 560}, {200, 420}, {280, 300}, {270, 480}};
  for (const auto& [x, y] : path) {
    Until([&] { return FingerAt(x, y); });
    Xdo("mousemove --window WID " + std::to_string(x) + " " + std::to_string(y));
    Frames(2);
    const ArgbImage& frame = window->Frame();
    auto snapshot = Platform::SnapshotOf(Engine());
    ASSERT_TRUE(snapshot);
    snapshot->screenSize = {static_cast<float>(frame.width), static_cast<float>(frame.height)};
    ArgbImage whole;
    Platform::Desktop::RoomView().Draw(host->Room(), *snapshot, whole);
    Platform::Desktop::UiPainter().Paint(*Engine().CurrentScene(), host->Room().ScreenSize(), whole);
    EXPECT_TRUE(whole.pixels == frame.pixels)
        << "the frame with the finger at " << x << "," << y << " differs from the whole drawing";
    const ArgbImage shown = DrawnByTheToolkit(toplevel);
    EXPECT_TRUE(shown.width == frame.width && shown.pixels == frame.pixels)
        << "the toolkit does not show the frame with the finger at " << x << "," << y;
  }
  Until([&] { return Engine().GetInput().TouchCount() == 0; });
  Xdo("mouseup 1");
}

TEST_F(WindowTest, TheFavouriteToggleAsksAndYesStoresItWithoutMovingTheArtworkBehindTheDialog) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 480);
  const Platform::Vector3 before = Artwork().Position();

  // The heart at the bottom right: 860..1040 x 40..220 of the 1080 x 1920 screen.
  Until([&] { return ShownDialog() != nullptr; });
  Click(475, 895);
  // Yes sits over the artwork (150..510 x 800..920): the click answers and touches nothing behind.
  Until([&] { return ShownDialog() == nullptr; });
  Click(165, 530);
  Frames(2);
  EXPECT_TRUE(Favourites::IsFavourite(*Ar().GetContent()));
  EXPECT_TRUE(host->GetEngine().GetServices().store->Load(Favourites::STORE_KEY));
  EXPECT_TRUE(Placed());
  EXPECT_EQ(Artwork().Position(), before);
}

TEST_F(WindowTest, AFrameInRealTimeBeginsWhenTheWindowsFrameClockTicks) {
  // Well before the limit: the window's clock ticked, the wait did not merely run out.
  const auto latest = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  window->WaitForFrame(latest);
  EXPECT_LT(std::chrono::steady_clock::now(), latest);
}

TEST_F(WindowTest, EscapeGoesBack) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return InScene(host->Config().settings.startScene); });
  Xdo("key --window WID Escape");
}

// The start scene's site button leads to the browser.
TEST_F(WindowTest, TheShopsSiteShowsInsideTheWindowAndAClickOnItsArLinkOpensTheArtwork) {
  const ScreenSettings& settings = host->Config().settings;
  Until([&] { return InScene(settings.browserScene); });
  ClickButton(SceneObjects::kWebPageButton);
  Platform::WebView* view = BrowserPageShown();
  ASSERT_TRUE(view) << "no page in the window";
  // The wheel over the page scrolls it until the first AR link shows; without the engine's
  // smooth scrolling the page is where the picture shows it.
  webkit_settings_set_enable_smooth_scrolling(
      webkit_web_view_get_settings(WEBKIT_WEB_VIEW(static_cast<Platform::Desktop::WebKitView*>(view)->Widget())),
      FALSE);
  const ArButtons buttons = ScrollToArButton();
  ASSERT_TRUE(buttons.found) << "no AR link came into view";

  // The page fills the window below the bar (the screen's top 140 of 1920 pixels).
  const AppWindow::Area area = window->PageArea();
  EXPECT_EQ(std::vector<int>({area.x, area.y, area.width, area.height}), std::vector<int>({0, 70, 540, 890}));
  EXPECT_GE(buttons.left, area.x);
  EXPECT_GE(buttons.top, area.y);
  EXPECT_LT(buttons.right, area.x + area.width);
  EXPECT_LT(buttons.bottom, area.y + area.height);
  // The page is the web engine's own drawing, over what the app drew.
  EXPECT_FALSE(FindArButtons(window->Frame()).found);

  // A click on the first artwork's AR link, where the page shows it, opens the artwork.
  Until([&] { return InScene(settings.contentScene); });
  Click(buttons.x, buttons.y);
  EXPECT_EQ(ARController::loadID, "1201");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.7f, 1.0f, 0}));
  // Leaving the browser takes the page out of the window; the frames go on.
  EXPECT_FALSE(window->ShowsPage());
  EXPECT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }));
  EXPECT_FALSE(FindArButtons(window->Picture()).found);
}

// Resized, the window keeps the screen's aspect in its middle, and the page keeps its place
// on the screen and its layout, at the window's scale.
TEST_F(WindowTest, ThePageScalesWithTheWindow) {
  Until([&] { return InScene(host->Config().settings.browserScene); });
  ClickButton(SceneObjects::kWebPageButton);
  ASSERT_TRUE(BrowserPageShown()) << "no page in the window";
  // The first artwork's picture, once drawn: the pink band across it.
  int wide = 0;
  ASSERT_TRUE(StepUntil([&] { return (wide = WidestPinkRun(window->Picture())) > 400; })) << wide;

  Until([&] { return window->Frame().width == 270 && window->PageArea().width == 270; });
  Xdo("windowsize WID 540 480");
  const AppWindow::Area area = window->PageArea();
  EXPECT_EQ(std::vector<int>({area.x, area.y, area.width, area.height}), std::vector<int>({135, 35, 270, 445}));
  // The page at half its size: the band is half as wide.
  EXPECT_TRUE(StepUntil([&] { return std::abs(2 * WidestPinkRun(window->Picture()) - wide) <= 6; }))
      << "the page did not scale with the window: " << wide << " then " << WidestPinkRun(window->Picture());

  // A page that comes later comes at the window's scale too.
  const ScreenSettings& settings = host->Config().settings;
  Until([&] { return InScene(settings.startScene); });
  Xdo("key --window WID Escape");
  Until([&] { return InScene(settings.browserScene); });
  ClickButton(SceneObjects::kWebPageButton);
  ASSERT_TRUE(BrowserPageShown()) << "no page in the window";
  EXPECT_TRUE(StepUntil([&] { return std::abs(2 * WidestPinkRun(window->Picture()) - wide) <= 6; }))
      << "the next page is not at the window's scale: " << WidestPinkRun(window->Picture());
}

TEST_F(WindowTest, ThePageStepsAsideForAnErrorPanelAndEscapeLeavesItWhileItHasTheFocus) {
  const ScreenSettings& settings = host->Config().settings;
  Until([&] { return InScene(settings.browserScene); });
  ClickButton(SceneObjects::kWebPageButton);
  Platform::WebView* view = BrowserPageShown();
  ASSERT_TRUE(view) << "no page in the window";

  // An AR link without an id: the error panel shows where the page was, and takes the click.
  view->Navigate("https://ar.demo.pelmora.example/?height=100&width=70");
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ErrorShown(); }));
  EXPECT_EQ(Host::VisibleScreen(Engine()).Panels(MessagePanelNames::kError), std::vector<std::string>{"Invalid url"});
  EXPECT_FALSE(window->ShowsPage());
  // Its button, 440..640 x 1110..1210 of the screen: the panel goes and the page is back.
  Until([&] { return !Host::VisibleScreen(Engine()).ErrorShown(); });
  Click(270, 380);
  EXPECT_TRUE(InScene(settings.browserScene));
  EXPECT_TRUE(window->ShowsPage());

  // The page has the keys: the space bar scrolls it and never reaches the app.
  bool spaceInApp = false;
  auto keys =
      Engine().OnAfterFrame.Subscribe([&] { spaceInApp |= Engine().GetInput().GetKeyDown(Platform::Key::Space); });
  int bandTop = -1;
  ASSERT_TRUE(StepUntil([&] { return (bandTop = FindPinkBand(window->Picture()).top) >= 0; }));
  Until([&] { return FindPinkBand(window->Picture()).top < bandTop; });
  Xdo("key --window WID space");
  Frames(5);
  EXPECT_FALSE(spaceInApp);
  keys.Disconnect();
  // But Escape is still the back key.
  Until([&] { return InScene(settings.startScene); });
  Xdo("key --window WID Escape");
  EXPECT_FALSE(window->ShowsPage());
}

// Back after one link, with the bar's button in the window; F5 and Ctrl+R reload, even while
// the page has the keys.
TEST_F(WindowTest, TheBrowsersBackGoesBackAfterOneLinkAndTheReloadKeysReloadThePage) {
  Until([&] { return InScene(host->Config().settings.browserScene); });
  ClickButton(SceneObjects::kWebPageButton);
  Platform::WebView* view = BrowserPageShown();
  ASSERT_TRUE(view) << "no page in the window";
  const std::string catalogue = view->Url();
  Platform::Button* back = nullptr;
  for (Platform::Button* button : Engine().CurrentScene()->FindComponents<Platform::Button>(false))
    if (button->GetObject().name == "WebBack") back = button;
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->interactable);
  int loads = 0;
  auto finished = view->OnPageFinished.Subscribe([&](Platform::WebView&, const std::string&) { ++loads; });

  view->ClickLink("Zomer aan de Dijk", [](bool found) { EXPECT_TRUE(found); });
  ASSERT_TRUE(StepUntil([&] { return view->Url() != catalogue && !view->Loading() && back->interactable; }));
  Until([&] { return view->Url() == catalogue && !view->Loading(); });
  ClickButton("WebBack");
  EXPECT_FALSE(back->interactable);

  for (const char* key : {"F5", "ctrl+r"}) {
    const int before = loads;
    Until([&] { return loads > before && !view->Loading(); });
    Xdo(std::string("key --window WID ") + key);
    EXPECT_EQ(view->Url(), catalogue) << key;
  }
}

// Overlays made while the scene runs (the favourite dialog, a notice) are in the window's
// picture while a screenshot is taken, and never in the file.
TEST_F(WindowTest, TheScreenshotLeavesOutTheDialogAndTheNoticeThatTheWindowShowsMeanwhile) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 480);
  auto* capturer = WatchedCapturer();
  ASSERT_TRUE(capturer);
  const ArgbImage& shown = shownWhileCapturing;

  // The shutter (440..640 x 40..240 of the screen): the overlays go for the capture, and the
  // window shows what the file holds.
  Until([&] { return capturer->CapturesEnded() == 1; });
  Click(270, 890);
  ASSERT_EQ(capturer->SavedPaths().size(), 1u);
  const auto plain = Testing::ReadPng(capturer->SavedPaths()[0]);
  ASSERT_TRUE(plain);
  EXPECT_LT(DifferingShare(shown, *plain), 0.02);

  // Now the notice shows, and the heart opens the dialog over everything; the capturer takes
  // a picture by itself, with nothing hidden for it.
  ASSERT_EQ(host->Notices().size(), 1u);
  Until([&] { return ShownDialog() != nullptr; });
  Click(475, 895);
  capturer->CaptureAllResolutions();
  ASSERT_TRUE(StepUntil([&] { return capturer->CapturesEnded() == 2; }));
  EXPECT_TRUE(ShownDialog());
  ASSERT_EQ(capturer->SavedPaths().size(), 2u);
  const auto amid = Testing::ReadPng(capturer->SavedPaths()[1]);
  ASSERT_TRUE(amid);
  EXPECT_GT(DifferingShare(shown, *amid), 0.5) << "the window did not show the dialog";
  EXPECT_EQ(amid->rgb, plain->rgb) << "an overlay is in the screenshot";
}

// The favourites screen in the window, its favourites stored beforehand, their pictures from
// the embedded demo shop.
class WindowFavouritesTest : public WindowTest {
 protected:
  ContentPtr Stored(const char* id, const char* variation, float widthCm, float heightCm, const char* picture,
                    const char* title) {
    auto content = std::make_shared<Content>();
    content->id = id;
    content->variationID = variation;
    content->dimensions = {widthCm / 100, heightCm / 100, 0};
    content->src = host->Config().shop + "/images/" + picture;
    content->title = title;
    Favourites::AddFavourite(content);
    return content;
  }
  FavouritesList* List() { return Host::VisibleScreen(Engine()).Find<FavouritesList>(); }
  void OpenList() {
    Until([&] { return InScene(host->Config().settings.favouritesScene) && List(); });
    ClickButton(SceneObjects::kFavouritesButton);
    ASSERT_TRUE(StepUntil([&] { return Engine().SceneSettled(); }));
  }
  FavouriteListItem& Row(std::size_t index) {
    for (const auto& row : List()->Rows())
      if (List()->IndexOf(*row) == index) return static_cast<FavouriteListItem&>(*row);
    ADD_FAILURE() << "no row shows favourite " << index;
    return static_cast<FavouriteListItem&>(*List()->Rows().front());
  }
  bool PreviewsShown() {
    for (const auto& row : List()->Rows())
      if (!static_cast<FavouriteListItem&>(*row).Preview()) return false;
    return !List()->Rows().empty();
  }
  void ClickAt(const Platform::Rect& rect) {
    const AppWindow::Area area = window->WindowArea(rect);
    Click(area.x + area.width / 2, area.y + area.height / 2);
  }
  // The share of a rectangle of the screen where the window shows light text or a picture on
  // a dark panel: what is neither the panel's colour nor the backdrop.
  double Drawn(const Platform::Rect& rect, const std::function<bool(std::uint32_t)>& counts) {
    return ShareOf(*window, rect, counts);
  }
  // With PELMORA_TEST_SHOTS set, what the window shows goes there as NAME.png, to be looked at.
  void Shot(const std::string& name) {
    const char* folder = std::getenv("PELMORA_TEST_SHOTS");
    if (!folder) return;
    ASSERT_TRUE(Platform::Desktop::RoomRenderer::WritePng(Platform::Desktop::ToRgb(window->Picture()),
                                                          std::filesystem::path(folder) / (name + ".png")));
  }
  // Xdo with the app's frames running meanwhile, so that each of the command's steps (a drag's
  // moves, with sleeps between) comes in a frame of its own.
  void XdoWhileFramesRun(const std::string& arguments) {
    std::string command = "xdotool windowraise WID windowfocus WID " + arguments;
    for (std::size_t at; (at = command.find("WID")) != std::string::npos;) command.replace(at, 3, windowId);
    ASSERT_TRUE(Shell("(" + command + " >/dev/null 2>&1 &)")) << command;
    ASSERT_TRUE(until) << "nothing to wait for after " << command;
    ASSERT_TRUE(StepUntil(std::exchange(until, nullptr))) << command << " had no effect";
  }
  static bool Light(std::uint32_t p) { return (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) > 200; }
};

TEST_F(WindowFavouritesTest, EachRowShowsItsPictureTitleAndSizeAndItsButtonOpensThatArtwork) {
  Stored("1201", "1211", 70, 100, "zomer-aan-de-dijk.jpg", "Zomer aan de Dijk");
  Stored("1201", "1213", 30, 40, "zomer-aan-de-dijk.jpg", "Zomer aan de Dijk");
  Stored("1202", "", 50, 50, "polderlicht.jpg", "Polderlicht");
  ASSERT_NO_FATAL_FAILURE(OpenList());
  ASSERT_TRUE(StepUntil([&] { return PreviewsShown(); })) << "the previews did not come";
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Shot("favourites-rows"));
  ASSERT_EQ(List()->Rows().size(), 3u);
  // One download a picture, the two sizes of one artwork sharing theirs, at the row's size.
  EXPECT_EQ(List()->Previews()->RequestsStarted(), 2u);
  EXPECT_EQ(Row(0).Preview(), Row(1).Preview());
  EXPECT_LE(std::max(Row(0).Preview()->width, Row(0).Preview()->height), 240);
  for (std::size_t i = 0; i < 3; ++i) {
    FavouriteListItem& row = Row(i);
    // The picture fills a good part of its square, the title and the size show as light text.
    EXPECT_GT(Drawn(*row.image->screenRect, [](std::uint32_t p) { return (p >> 16 & 0xff) > 60; }), 0.3) << i;
    EXPECT_GT(Drawn(*row.title->screenRect, Light), 0.01) << i;
    EXPECT_GT(Drawn(*row.size->screenRect, Light), 0.01) << i;
  }
  EXPECT_EQ(Row(1).size->text, "30 \u00d7 40 cm");

  Until([&] { return InScene(host->Config().settings.contentScene); });
  ClickAt(*Row(2).mainButton->screenRect);
  EXPECT_EQ(ARController::loadID, "1202");
  EXPECT_EQ(ARController::loadDimensions, (Platform::Vector3{0.5f, 0.5f, 0}));
}

TEST_F(WindowFavouritesTest, AFavouriteAddedInTheArViewHangsBesideTheFirstAndDragsAlone) {
  Stored("1202", "1223", 40, 30, "polderlicht.jpg", "Polderlicht");
  Stored("1203", "1232", 20, 30, "getijden.jpg", "Getijden");
  ASSERT_NO_FATAL_FAILURE(OpenList());
  Until([&] { return InScene(host->Config().settings.contentScene); });
  ClickAt(*Row(0).mainButton->screenRect);
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }));
  Until([&] { return Placed(); });
  Click(170, 480);

  // The bar's button opens the favourites over the view; the second row hangs its artwork.
  auto* ui = Host::VisibleScreen(Engine()).Find<ARUIController>();
  Until([&] { return ui->AddListShown() && List() && !List()->Rows().empty(); });
  ClickButton(SceneObjects::kAddArtworkButton);
  Until([&] { return Ar().Artworks().size() == 2 && !Ar().AddingArtwork(); });
  ClickAt(*Row(1).mainButton->screenRect);
  ASSERT_TRUE(StepUntil([&] { return !ui->AddListShown(); }));
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Shot("wall-two-artworks"));
  // 0.4 m and 0.2 m at 4.5 m: 73.9 and 37 pixels, 0.1 m (18.5 pixels) apart, the first where
  // the click put it.
  const auto hung = ArtworksAlongRow(window->Frame(), 480);
  ASSERT_EQ(hung.size(), 2u);
  EXPECT_NEAR(hung[0].Width(), 73.9, 3);
  EXPECT_NEAR(hung[0].Centre(), 170, 2);
  EXPECT_NEAR(hung[1].Width(), 37, 3);
  EXPECT_NEAR(hung[1].first - hung[0].last - 1, 18.5, 3);

  // The screenshot holds both, and nothing of the overlays.
  auto* capturer = WatchedCapturer();
  ASSERT_TRUE(capturer);
  Until([&] { return capturer->CapturesEnded() == 1; });
  Click(270, 890);
  ASSERT_EQ(capturer->SavedPaths().size(), 1u);
  const auto shot = Testing::ReadPng(capturer->SavedPaths()[0]);
  ASSERT_TRUE(shot);
  EXPECT_LT(DifferingShare(shownWhileCapturing, *shot), 0.02);
  int runs = 0;
  for (int c = 0, inside = 0; c < shot->width; ++c) {
    const bool wall = Testing::ShadeOf(Testing::PixelAt(*shot, c, 960), Testing::PixelAt(*shot, 5, 960), 4);
    if (!wall && !inside) ++runs;
    inside = !wall;
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Testing::NotWallAlongRow(*shot, 1850 - 1780).Width(), 0) << "the bar is in the screenshot";
  EXPECT_EQ(Testing::NotWallAlongRow(*shot, 1920 - 130).Width(), 0) << "the buttons are in the screenshot";

  // Held on the second, then moved: only that one goes along.
  const Platform::Vector3 first = Ar().Artworks()[0].display->Position();
  const int x = static_cast<int>(hung[1].Centre());
  Until([&] { return Engine().GetInput().TouchCount() == 1; });
  Xdo("mousemove --window WID " + std::to_string(x) + " 480 mousedown 1");
  Frames(20);
  for (int step = 1; step <= 5; ++step) {
    Until([&] { return FingerAt(x + 10 * step, 480 - 10 * step); });
    Xdo("mousemove --window WID " + std::to_string(x + 10 * step) + " " + std::to_string(480 - 10 * step));
  }
  Until([&] { return Engine().GetInput().TouchCount() == 0; });
  Xdo("mouseup 1");
  Frames(2);
  EXPECT_EQ(Ar().Selected(), 1u);
  EXPECT_NEAR((Ar().Artworks()[0].display->Position() - first).Magnitude(), 0, 1e-6);
  const auto moved = ArtworksAlongRow(window->Frame(), 455);  // through both now
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_NEAR(moved[0].Centre(), 170, 2);
  EXPECT_NEAR(moved[1].Centre(), x + 50, 2);
}

TEST_F(WindowFavouritesTest, YesOnARowsHeartTakesEverySizeOfThatArtworkFromTheList) {
  Stored("1201", "1211", 70, 100, "zomer-aan-de-dijk.jpg", "Zomer aan de Dijk");
  const ContentPtr kept = Stored("1202", "", 50, 50, "polderlicht.jpg", "Polderlicht");
  Stored("1201", "1213", 30, 40, "zomer-aan-de-dijk.jpg", "Zomer aan de Dijk");
  ASSERT_NO_FATAL_FAILURE(OpenList());
  Until([&] { return ShownDialog() != nullptr; });
  ClickAt(*Row(0).favouriteButton->stateON->screenRect);
  ASSERT_NO_FATAL_FAILURE(Shot("favourites-dialog"));
  // Yes: 150..510 x 800..920 of the screen.
  Until([&] { return ShownDialog() == nullptr && List()->Rows().size() == 1; });
  ClickAt(Platform::Rect{150, 800, 360, 120});
  Frames(2);
  EXPECT_EQ(Row(0).GetFavourite(), kept);
  EXPECT_EQ(Favourites::GetFavourites(), std::vector<ContentPtr>{kept});
  EXPECT_TRUE(InScene(host->Config().settings.favouritesScene));
}

TEST_F(WindowFavouritesTest, TheWheelAndADragScrollAListOfTwoHundredToItsEndWithAFewRows) {
  for (int i = 0; i < 200; ++i) {
    const std::string title = "Favourite " + std::to_string(i + 1);
    Stored("1201", "1211", 70, 100, "zomer-aan-de-dijk.jpg", title.c_str());
  }
  ASSERT_NO_FATAL_FAILURE(OpenList());
  ASSERT_TRUE(StepUntil([&] { return PreviewsShown(); }));
  const float step = List()->rowHeight / 2;  // a click of the wheel
  Until([&] { return List()->ScrollOffset() > 0; });
  Xdo("mousemove --window WID 270 500 click 5");
  EXPECT_FLOAT_EQ(List()->ScrollOffset(), step);

  // A finger on the fourth row's View button drags the rows up 300 pixels of the window, 600
  // of the screen: the button comes along under the finger, and opens nothing. One command
  // from press to release, so no other window on the display takes the pointer in between.
  const AppWindow::Area view = window->WindowArea(*Row(3).mainButton->screenRect);
  const int x = view.x + view.width / 2, from = view.y + view.height / 2;
  // Done once the finger is up, the rows having gone up (or, wrongly, the button having opened
  // its artwork).
  Until([&] { return !List() || (List()->ScrollOffset() > step && Engine().GetInput().TouchCount() == 0); });
  std::string drag = "mousemove --window WID " + std::to_string(x) + " " + std::to_string(from) + " mousedown 1";
  for (int y = from - 50; y >= from - 300; y -= 50)
    drag += " sleep 0.02 mousemove --window WID " + std::to_string(x) + " " + std::to_string(y);
  XdoWhileFramesRun(drag + " sleep 0.02 mouseup 1");
  Frames(2);
  ASSERT_TRUE(InScene(host->Config().settings.favouritesScene)) << "the drag opened a row";
  // The rows went up with the finger: by its 600 points, unless another test's pointer on the
  // shared display moved it meanwhile, so only well past a tap's slop is asked.
  EXPECT_GT(List()->ScrollOffset(), step + 2 * Platform::Engine::kTapSlop);

  // On to the end, turn by turn: the last favourite shows, from no more rows than fit, with
  // one picture.
  for (int turn = 0; turn < 40 && List()->ScrollOffset() < List()->MaxScroll() && !HasFatalFailure(); ++turn) {
    const float before = List()->ScrollOffset();
    Until([&, before] { return List()->ScrollOffset() > before; });
    Xdo("mousemove --window WID 270 500 click --repeat 50 --delay 1 5");
  }
  ASSERT_EQ(List()->ScrollOffset(), List()->MaxScroll());
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Shot("favourites-end"));
  EXPECT_EQ(List()->IndexOf(*List()->Rows().back()), 199u);
  EXPECT_EQ(Row(199).title->text, "Favourite 200");
  EXPECT_LE(List()->GetObject().Children().size(), 1 + 8u);  // the template and the rows in view
  EXPECT_EQ(List()->Previews()->RequestsStarted(), 1u);
  EXPECT_TRUE(Row(199).Preview());
}

TEST_F(WindowFavouritesTest, WithNoneStoredTheListSaysSoAndTheLabelledBackLeavesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenList());
  Frames(2);
  ASSERT_NO_FATAL_FAILURE(Shot("favourites-empty"));
  EXPECT_EQ(Host::VisibleScreen(Engine()).EmptyListText(), "You have no favourites yet.");
  // The text shows, light on its panel (90..990 x 860..1060 of the screen).
  EXPECT_GT(Drawn(Platform::Rect{90, 860, 900, 200}, Light), 0.01);
  // The back button in the bar carries its word, dark on its face (20..240 x 1795..1905).
  EXPECT_GT(Drawn(Platform::Rect{40, 1810, 180, 80}, [](std::uint32_t p) { return (p & 0xff) < 80; }), 0.02);
  Until([&] { return InScene(host->Config().settings.startScene); });
  ClickAt(Platform::Rect{20, 1795, 220, 110});
}

// The demo shop of its own, whose pictures are held back until the test lets them go.
class WindowLoaderTest : public WindowTest {
 protected:
  void Prepare(HostOptions& options) override {
    shop = std::make_unique<Demo::DemoShop>(
        Demo::DemoShopOptions{Demo::DefaultDemoShopCatalogue(), 0, [this](const Demo::DemoShopRequest& r) {
                                if (!r.target.starts_with("/images/")) return;
                                std::unique_lock lock(mutex);
                                held = true;
                                released.wait(lock, [this] { return letGo; });
                              }});
    ASSERT_TRUE(shop->Start()) << shop->Error();
    options.shop = shop->BaseUrl();
    setenv("PELMORA_SHOP_USER", shop->Account().user.c_str(), 1);
    setenv("PELMORA_SHOP_PASSWORD", shop->Account().password.c_str(), 1);
  }
  void TearDown() override {
    LetGo();
    watch.Disconnect();
    window.reset();
    host.reset();
    shop.reset();
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
  }
  void LetGo() {
    std::lock_guard lock(mutex);
    letGo = true;
    released.notify_all();
  }
  bool Held() {
    std::lock_guard lock(mutex);
    return held;
  }

  std::unique_ptr<Demo::DemoShop> shop;
  std::mutex mutex;
  std::condition_variable released;
  bool held = false, letGo = false;
};

bool WallAt(const Platform::Desktop::RgbImage& image, int x, int y) {
  return Testing::ShadeOf(Testing::PixelAt(image, x, y), {232, 228, 220}, 4);
}

// The loader (290..790 x 880..1040 of the screen), shown while the picture downloads, is in the
// window's picture when the shutter is pressed, and not in the file.
TEST_F(WindowLoaderTest, TheScreenshotLeavesOutTheLoaderThatTheWindowShowsWhileThePictureDownloads) {
  Platform::DeepLinkReceiver::Activate("https://ar.demo.pelmora.example/?id=1201&height=100&width=70");
  auto loaderShown = [&] {
    auto* ui = Host::VisibleScreen(Engine()).Find<ARUIController>();
    return ui && ui->loader && ui->loader->ActiveInHierarchy();
  };
  ASSERT_TRUE(StepUntil([&] { return Held() && loaderShown(); })) << "no loader while the picture downloads";
  auto* capturer = WatchedCapturer();
  ASSERT_TRUE(capturer);
  const ArgbImage& shown = shownWhileCapturing;

  Until([&] { return capturer->CapturesEnded() == 1; });
  Click(270, 890);
  EXPECT_TRUE(loaderShown());
  ASSERT_EQ(capturer->SavedPaths().size(), 1u);
  const auto shot = Testing::ReadPng(capturer->SavedPaths()[0]);
  ASSERT_TRUE(shot);
  // The window showed the loader's text where the file has only the wall.
  int text = 0, wall = 0, pixels = 0;
  for (int y = 880; y < 1040; ++y)
    for (int x = 290; x < 790; ++x) {
      ++pixels;
      if (WallAt(*shot, x, 1919 - y)) ++wall;
      const std::uint32_t p = shown.At(x / 2, (1919 - y) / 2);
      if ((p & 0xff) > 245 && (p >> 8 & 0xff) > 245) ++text;
    }
  EXPECT_GT(text, 100) << "the window did not show the loader";
  EXPECT_EQ(wall, pixels) << "the loader is in the screenshot";

  LetGo();
  EXPECT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }));
}

// Each demo artwork's description leaves room for the price line under it: taking the price
// away changes what the panel shows.
TEST_F(WindowTest, TheInfoPanelShowsItsFiveLinesForEveryDemoArtwork) {
  for (const char* id : {"1201", "1202", "1203", "1204", "1205", "1206"}) {
    SCOPED_TRACE(id);
    // Links arrive at the start scene.
    Engine().LoadScene(host->Config().settings.startScene);
    ASSERT_TRUE(StepUntil([&] { return InScene(host->Config().settings.startScene); }));
    Platform::DeepLinkReceiver::Activate(std::string("https://ar.demo.pelmora.example/?id=") + id);
    ASSERT_TRUE(StepUntil([&] {
      auto* ar = Host::VisibleScreen(Engine()).Find<ARController>();
      return ar && ar->GetContent() && ar->GetContent()->id == id;
    }));
    Frames(2);
    auto* info = Host::VisibleScreen(Engine()).Find<InfoPanel>();
    ASSERT_TRUE(info && info->price && info->GetObject().ActiveInHierarchy());
    const ArgbImage withPrice = window->Frame();
    info->price->text.clear();
    Frames(1);
    // The panel: 40..1040 x 260..700 of the screen, at half size in the window.
    int differing = 0;
    for (int y = 610; y < 830; ++y)
      for (int x = 20; x < 520; ++x) differing += withPrice.At(x, y) != window->Frame().At(x, y);
    EXPECT_GT(differing, 100) << "the price line is not in the panel";
  }
}

// A question on screen takes Escape as its No, as a phone's back button closes a dialog first.
TEST_F(WindowTest, EscapeWithTheFavouriteQuestionOpenAnswersNoAndStaysOnTheArtwork) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return ShownDialog() != nullptr; });
  Click(475, 895);
  Until([&] { return ShownDialog() == nullptr; });
  Xdo("key --window WID Escape");
  Frames(2);
  EXPECT_TRUE(InScene(host->Config().settings.contentScene));
  EXPECT_FALSE(Favourites::IsFavourite(*Ar().GetContent()));
  // Without a question, Escape is back as before.
  Until([&] { return InScene(host->Config().settings.startScene); });
  Xdo("key --window WID Escape");
}

// The overlays are hidden while the picture is taken; the second click of a double click on
// the shutter must not reach the wall behind and pick the artwork up.
TEST_F(WindowTest, ADoubleClickOnTheShutterLeavesTheArtworkWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 480);
  const Platform::Vector3 before = Artwork().Position();
  auto* capturer = WatchedCapturer();
  ASSERT_TRUE(capturer);
  Until([&] { return capturer->CapturesEnded() >= 1 && Engine().GetInput().TouchCount() == 0; });
  Xdo("mousemove --window WID 270 890 click --repeat 2 --delay 60 1");
  Frames(10);
  EXPECT_TRUE(Placed());
  EXPECT_EQ(Artwork().Position(), before);
  EXPECT_GT(ArtworkAlongRow(window->Frame(), 480).Width(), kArtworkWidth - 10);
}

// The wall ends at the ceiling 2.7 m up: a click just under it hangs the 1 m high artwork
// whole below it, and clicks on the ceiling miss, the third one warning the visitor.
TEST_F(WindowTest, TheArtworkHangsBelowTheCeilingAndClicksOnTheCeilingMiss) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return Placed(); });
  Click(270, 286);  // the wall at 2.65 m
  EXPECT_NEAR(Artwork().Position().y, 2.2f, 0.01f);

  // A short click picks it up again; then the ceiling, seen between the bar and the wall.
  Until([&] { return !Placed(); });
  Click(270, 480);
  for (int miss = 1; miss <= 3; ++miss) {
    ClickAndRelease(270, 95);
    EXPECT_FALSE(Placed()) << miss;
    EXPECT_EQ(Host::VisibleScreen(Engine()).Warnings().size(), miss == 3 ? 1u : 0u) << miss;
  }
}

// The sofa below the artwork is the eye's measure: with the info panel put away it shows whole,
// as wide and as high in the window as the room's camera sees its 2 m and 0.85 m.
TEST_F(WindowTest, TheSofaUnderTheArtworkShowsAtItsTrueSize) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  const Platform::Desktop::SimulatedRoom& room = host->Room();
  const float front = 2.5f - Platform::Desktop::SimulatedRoom::kSofaDepth;
  // The window is the screen at half size, rows from the top.
  auto at = [&](Platform::Vector3 p) {
    const auto s = room.camera.Project(p);
    return Platform::Vector2{s->x / 2, (room.camera.screenSize.y - s->y) / 2};
  };
  const Platform::Vector2 left = at({-1, 0.4f, front}), right = at({1, 0.4f, front}), top = at({0, 0.85f, 2.5f});
  auto fabric = [&](int c, int r) {
    const std::uint32_t p = window->Frame().At(c, r);
    return Testing::SofaFabric(
        {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)});
  };
  const int row = static_cast<int>(left.y);
  Span across;
  auto measure = [&] {
    across = {};
    for (int c = 0; c < window->Frame().width; ++c)
      if (fabric(c, row)) {
        if (across.first < 0) across.first = c;
        across.last = c;
      }
    return across.Width() > 0;
  };
  Until(measure);
  ClickButton(SceneObjects::kInfoButton);
  EXPECT_NEAR(across.Width(), right.x - left.x, 2);  // 455.6 px
  EXPECT_NEAR(across.Centre(), 270, 1.5);
  int highest = -1;
  for (int r = 0; r < window->Frame().height && highest < 0; ++r)
    if (fabric(270, r)) highest = r;
  EXPECT_NEAR(highest, top.y, 1.5);
}

// The favourite toggle takes a click only once the artwork has come: while the picture is held
// back no question is asked and nothing is stored.
TEST_F(WindowLoaderTest, TheHeartTakesNoClickBeforeTheArtworkHasCome) {
  Platform::DeepLinkReceiver::Activate("https://ar.demo.pelmora.example/?id=1201&height=100&width=70");
  ASSERT_TRUE(StepUntil([&] { return Held() && Host::VisibleScreen(Engine()).Find<ARController>(); }));
  Frames(2);
  ClickAndRelease(475, 895);
  EXPECT_EQ(ShownDialog(), nullptr);
  LetGo();
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }));
  Until([&] { return ShownDialog() != nullptr; });
  Click(475, 895);
}

// The dark of a label and an icon on a light face, (26, 26, 31).
bool DarkInk(std::uint32_t p) { return (p >> 16 & 0xff) < 80 && (p >> 8 & 0xff) < 80 && (p & 0xff) < 90; }

// Each tile of the start screen carries its icon from the icon theme: ink in the tile's upper
// part, where its name (below) has no letter, and another shape on each.
TEST_F(WindowTest, EachTileOfTheStartScreenShowsItsIconAboveItsName) {
  std::vector<const Platform::Button*> tiles;
  ASSERT_TRUE(StepUntil([&] {
    tiles.clear();
    if (Platform::Object* ways = Engine().CurrentScene()->Find(SceneObjects::kWaysIn))
      for (const auto& child : ways->Children())
        if (auto* button = child->GetComponent<Platform::Button>();
            button && button->screenRect && button->screenRect->width > 0)
          tiles.push_back(button);
    return tiles.size() == 3;
  }));
  Frames(2);
  std::set<std::vector<bool>> shapes;
  for (const Platform::Button* tile : tiles) {
    SCOPED_TRACE(tile->GetObject().name);
    const Platform::Rect& r = *tile->screenRect;
    // The icon's upper part, which no line of the name reaches, even one centred in the tile.
    const Platform::Rect above{r.x, r.y + r.height * 0.62f, r.width, r.height * 0.22f};
    const double ink = ShareOf(*window, above, DarkInk);
    EXPECT_GT(ink, 0.03) << "no icon on the tile";
    EXPECT_LT(ink, 0.5) << "not an icon's shape";
    const AppWindow::Area area = window->WindowArea(above);
    std::vector<bool> shape;
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x) shape.push_back(DarkInk(window->Frame().At(x, y)));
    shapes.insert(shape);
  }
  EXPECT_EQ(shapes.size(), 3u) << "the tiles show the same icon";
}

// The loader's spinner turns while the picture downloads, a frame painted for each step; once
// the artwork has come and the loader is gone, the screen is still again and nothing is painted.
TEST_F(WindowLoaderTest, TheSpinnerTurnsWhileThePictureDownloadsAndTheScreenIsStillOnceItHasCome) {
  Platform::DeepLinkReceiver::Activate(kDemoLink);
  const Platform::Spinner* spinner = nullptr;
  ASSERT_TRUE(StepUntil([&] {
    spinner = Host::VisibleScreen(Engine()).Find<Platform::Spinner>();
    return Held() && spinner && spinner->IsActiveAndEnabled();
  })) << "no spinner while the picture downloads";
  const AppWindow::Area box = window->WindowArea(*spinner->screenRect);
  auto inTheBox = [&] {
    std::vector<std::uint32_t> pixels;
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x) pixels.push_back(window->Frame().At(x, y));
    return pixels;
  };
  Frames(1);
  const auto first = inTheBox();
  EXPECT_GT(ShareOf(*window, *spinner->screenRect, [](std::uint32_t p) { return (p & 0xff) > 200; }), 0.02)
      << "the spinner's spokes do not show";
  const std::uint64_t painted = window->FramesPainted();
  Frames(10);  // a sixth of a second
  EXPECT_NE(inTheBox(), first) << "the spinner stood still";
  EXPECT_GT(window->FramesPainted(), painted);

  LetGo();
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); }));
  Frames(5);
  const std::uint64_t still = window->FramesPainted();
  Frames(30);
  EXPECT_EQ(window->FramesPainted(), still) << "a hidden spinner still costs frames";
}

// A still screen is painted once; what changes it (a click that places the artwork) paints anew.
TEST_F(WindowTest, AStillScreenIsPaintedOnceAndAgainWhenItChanges) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Frames(5);
  const std::uint64_t still = window->FramesPainted();
  Frames(30);
  EXPECT_EQ(window->FramesPainted(), still);
  Until([&] { return Placed(); });
  Click(270, 480);
  EXPECT_GT(window->FramesPainted(), still);
  EXPECT_GT(ArtworkAlongRow(window->Frame(), 480).Width(), kArtworkWidth - 10);
}

// A huge window is drawn at twice the screen's size at most, which the toolkit scales up: a
// frame the window's size would take 1.6 GB at 20000 px a side. (The toolkit may itself keep
// the window to the monitor.)
TEST_F(WindowTest, AHugeWindowIsDrawnAtABoundedSize) {
  ASSERT_NO_FATAL_FAILURE(ShowArtwork());
  Until([&] { return window->Frame().width != 540; });
  Xdo("windowsize WID 20000 20000");
  EXPECT_LE(window->Frame().width, 2160);
  EXPECT_LE(window->Frame().height, 3840);
  EXPECT_LE(window->Frame().pixels.capacity(), 2160u * 3840u);
  Testing::HostileInputRow(3, "the window resized to 20000 x 20000 px",
                           "drawn at 2160 x 3840 at most and scaled up by the toolkit");
}

// A window over a host of its own, which each test opens with what it needs (the cameras, the
// language, where the app starts), on the wall clock as a person at the window has it: the
// splash video and the cameras' videos keep to it.
class OwnHostWindowTest : public WindowTest {
 protected:
  void SetUp() override {}
  void Prepare(HostOptions& options) override {
    options.realTime = true;
    options.cameras = cameras;
    options.findWebcams = false;
    options.language = language;
  }
  void LoadFirstScene() override {
    if (!atSplash) return WindowTest::LoadFirstScene();
    // As `pelmora` alone starts.
    splashLoaded = std::chrono::steady_clock::now();
    EXPECT_TRUE(Host::Visitor(*host, 20, Host::Pacing::RealTime).StartAtSplash());
  }
  // False when the test cannot go on: it was skipped, or the window did not open.
  bool Open() {
    WindowTest::SetUp();
    return !IsSkipped() && !HasFatalFailure();
  }
  void Close() {
    watch.Disconnect();
    window.reset();
    host.reset();
    windowId.clear();
  }

  std::vector<Host::CameraSetting> cameras;
  std::optional<Language> language;
  bool atSplash = false;
  std::chrono::steady_clock::time_point splashLoaded;
  Platform::LogCapture log;
};

using WindowStartTest = OwnHostWindowTest;

TEST_F(WindowStartTest, AWindowStartedPlainlyShowsTheSplashVideoThenTheStartScene) {
  atSplash = true;
  if (!Open()) return;
  const ScreenSettings& settings = host->Config().settings;
  // The splash's painting, with its pink band, while the splash is the scene.
  int widest = 0;
  EXPECT_TRUE(StepUntil([&] {
    if (InScene(SceneNames::kSplash)) widest = std::max(widest, FindPinkBand(window->Frame()).widest);
    return widest > 100 || !InScene(SceneNames::kSplash);
  }));
  EXPECT_GT(widest, 100) << "the window did not show the splash video";
  EXPECT_TRUE(InScene(SceneNames::kSplash));
  ASSERT_TRUE(StepUntil([&] { return InScene(settings.startScene); }));
  EXPECT_TRUE(log.Texts(Platform::LogLevel::Error).empty());
}

TEST_F(WindowStartTest, PelmoraAloneOpensTheWindowAtTheSplash) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  Testing::Subprocess pelmora({PELMORA_BINARY}, {"XDG_DATA_HOME=" + (temp.Path() / "data").string(),
                                                 "XDG_CACHE_HOME=" + (temp.Path() / "cache").string()});
  EXPECT_EQ(pelmora.ReadLine(), "scene: Splash");
  EXPECT_EQ(pelmora.ReadLine(), "scene: Start");
}

// A splash that cannot play leads on to the start scene within three seconds.
TEST_F(WindowStartTest, ASplashThatCannotPlayLeadsOnToTheStartSceneWithinThreeSeconds) {
  // The bundled assets with a splash that is no video.
  const std::filesystem::path assets(PELMORA_ASSET_DIR), folder = temp.Path() / "assets";
  std::filesystem::create_directories(folder);
  for (const char* name : {"pelmora.json", "demo-shop"}) std::filesystem::create_symlink(assets / name, folder / name);
  std::ofstream(folder / "splash.ogv") << "not a video";
  setenv("PELMORA_ASSETS", folder.c_str(), 1);
  atSplash = true;
  const bool opened = Open();
  unsetenv("PELMORA_ASSETS");
  if (!opened) return;
  ASSERT_TRUE(StepUntil([&] { return InScene(host->Config().settings.startScene); }));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - splashLoaded).count(), 3.0);
  const auto warnings = log.Texts(Platform::LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("The video cannot be played: ")) << warnings[0];
}

// The QR screen in the window, its camera one of files the test makes.
class WindowQRTest : public OwnHostWindowTest {
 protected:
  // A camera that shows these files in turn.
  void UseCamera(std::vector<std::string> files, int rotation = 0) {
    Host::CameraSetting camera;
    camera.name = "Card";
    camera.files = std::move(files);
    camera.rotation = rotation;
    cameras = {camera};
  }
  // A video of `link`'s code in view and out of it, stretch by stretch at ten pictures a second;
  // none when qrencode or GStreamer is missing (the test is then skipped).
  std::optional<std::string> CodeVideo(const std::string& link, const std::vector<std::pair<bool, int>>& stretches) {
    const auto png = temp.Path() / "code.png";
    if (!Testing::QrencodePng(link, png, 8)) return std::nullopt;
    const auto code = Testing::ReadPicture(png);
    if (!code) return std::nullopt;
    std::vector<Platform::Texture> frames;
    for (const auto& [inView, count] : stretches)
      for (int i = 0; i < count; ++i) frames.push_back(Testing::CameraView(640, 480, inView ? &*code : nullptr));
    const auto video = temp.Path() / ("code" + std::to_string(++videos) + ".avi");
    if (!Testing::WriteVideo(video, frames, 10)) return std::nullopt;
    return video.string();
  }
  // From the start scene, the tile that leads to the QR screen.
  void OpenQRScreen() {
    Until([&] { return InScene(host->Config().settings.qrScene); });
    ClickButton(SceneObjects::kQRButton);
  }
  int ScannedLines() const {
    int lines = 0;
    for (const auto& line : log.Texts()) lines += line.starts_with("QR Scanned: ");
    return lines;
  }

  int videos = 0;
};

TEST_F(WindowQRTest, BackFromTheArtworkACodeOpenedStaysOnTheQRScreenUntilTheCodeHasLeftTheView) {
  // The code for a second, out of view for two, then back for two.
  const auto video = CodeVideo(kDemoLink, {{true, 10}, {false, 20}, {true, 20}});
  if (!video) GTEST_SKIP() << "qrencode and GStreamer are needed";
  UseCamera({*video});
  if (!Open()) return;
  const ScreenSettings& settings = host->Config().settings;
  ASSERT_NO_FATAL_FAILURE(OpenQRScreen());
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ContentArrived(); })) << "the code opened nothing";

  // Back: the QR screen, whose camera sees the code again from the start of the video.
  Until([&] { return InScene(settings.qrScene); });
  Xdo("key --window WID Escape");
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(StepUntil([&] { return InScene(settings.contentScene); })) << "the code did not open it again";
  const double stayed = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
  // It came back after the code's second out of view, not while it was in view after Back.
  EXPECT_GT(stayed, 2.0);
  EXPECT_EQ(ScannedLines(), 2);
}

TEST_F(WindowQRTest, ACodeThatIsNoArtworksLinkShowsItsMessageOnceWhileItStaysInView) {
  // Three seconds of a code whose link has no id.
  const auto video = CodeVideo("https://ar.demo.pelmora.example/?height=100&width=70", {{true, 30}});
  if (!video) GTEST_SKIP() << "qrencode and GStreamer are needed";
  UseCamera({*video});
  if (!Open()) return;
  ASSERT_NO_FATAL_FAILURE(OpenQRScreen());
  ASSERT_TRUE(StepUntil([&] { return Host::VisibleScreen(Engine()).ErrorShown(); }));
  EXPECT_EQ(Host::VisibleScreen(Engine()).Panels(MessagePanelNames::kError), std::vector<std::string>{"Invalid url"});
  // Its button, 440..640 x 1110..1210 of the screen, while the code is still in view.
  Until([&] { return !Host::VisibleScreen(Engine()).ErrorShown(); });
  Click(270, 380);
  auto camera = host->ScannerCamera();
  ASSERT_TRUE(camera);
  ASSERT_TRUE(StepUntil([&] { return (*camera)->State() == Platform::CameraState::Ended; }));
  EXPECT_FALSE(Host::VisibleScreen(Engine()).ErrorShown());
  EXPECT_EQ(ScannedLines(), 1);
}

TEST_F(WindowQRTest, WithoutACameraTheScreenSaysSoInTheVisitorsLanguage) {
  const std::pair<Language, std::string> cases[] = {
      {Language::EN, "No camera found. Connect a camera to scan a QR code."},
      {Language::NL, "Geen camera gevonden. Sluit een camera aan om een QR-code te scannen."},
  };
  for (const auto& [visitorsLanguage, says] : cases) {
    SCOPED_TRACE(LanguageName(visitorsLanguage));
    language = visitorsLanguage;
    if (!Open()) return;
    ASSERT_NO_FATAL_FAILURE(OpenQRScreen());
    Platform::Object* noCamera = Engine().CurrentScene()->FindRoot(SceneObjects::kNoCamera);
    ASSERT_TRUE(noCamera);
    ASSERT_TRUE(StepUntil([&] { return noCamera->ActiveSelf(); }));
    Frames(2);
    EXPECT_EQ(noCamera->GetComponentInChildren<Platform::Text>()->text, says);
    // Not black: the panel's grey, with the light text in the middle of the window.
    const ArgbImage& frame = window->Frame();
    int black = 0, light = 0;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const std::uint32_t p = frame.At(x, y);
        black += (p & 0xffffff) == 0;
        light += y > 380 && y < 580 && (p & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p >> 16 & 0xff) > 200;
      }
    EXPECT_LT(black, frame.width * frame.height / 100);
    EXPECT_GT(light, 500);
    Close();
  }
}

TEST_F(WindowQRTest, ACameraTurnedAQuarterFillsThePreviewAtTheTurnedPicturesAspect) {
  const auto card = temp.Path() / "card.gif";
  const auto gif = Testing::QuadrantsGif(640, 480);
  std::ofstream(card, std::ios::binary).write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
  struct Case {
    int rotation;
    // Which quadrant of the card shows at the window's top right, turned clockwise by `rotation`.
    Testing::Rgba topRight;
    int top, bottom;  // the rows the picture takes in the 540 x 960 window
  };
  const Case cases[] = {
      {0, Testing::kTopRight, 277, 683},
      {90, Testing::kTopLeft, 120, 840},
      {270, Testing::kBottomRight, 120, 840},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    UseCamera({card.string()}, c.rotation);
    if (!Open()) return;
    ASSERT_NO_FATAL_FAILURE(OpenQRScreen());
    ASSERT_TRUE(StepUntil([&] {
      auto preview = Host::VisibleScreen(Engine()).CameraPreview();
      return preview && preview->width == 640;
    }));
    Frames(2);
    const ArgbImage& frame = window->Frame();
    auto colour = [&](int x, int y) {
      const std::uint32_t p = frame.At(x, y);
      return Testing::Rgba{std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p), 255};
    };
    // The whole width, and the rows of the picture's aspect as turned (the hint covers its top).
    auto black = [&](int x, int y) { return (frame.At(x, y) & 0xffffff) == 0; };
    int across = 0, lastRow = -1;
    for (int x = 0; x < frame.width; ++x) across += !black(x, 600);
    for (int y = 160; y < frame.height; ++y)
      if (!black(270, y)) lastRow = y;
    EXPECT_EQ(across, frame.width);
    EXPECT_NEAR(lastRow + 1, c.bottom, 2);
    if (c.top > 160) {
      EXPECT_TRUE(black(270, c.top - 3));
      EXPECT_FALSE(black(270, c.top + 3));
    }
    EXPECT_TRUE(Testing::Near(colour(500, c.top + 60), c.topRight, 12));
    Close();
  }
}

}  // namespace
}  // namespace Pelmora::Runner
