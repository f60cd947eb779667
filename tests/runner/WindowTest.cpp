// The app in its real GTK window, driven with input synthesized by xdotool and read back from
// what the window shows. Needs an X display (the test command runs it under xvfb-run) and
// xdotool; skips without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ar/ARController.h"
#include "favourites/Dialog.h"
#include "favourites/Favourites.h"
#include "platform/desktop/gtk/AppWindow.h"
#include "platform/services/DeepLinks.h"
#include "runner/DesktopHost.h"
#include "runner/Scenes.h"
#include "runner/Screen.h"
#include "support/TempFolder.h"

namespace Pelmora::Runner {
namespace {

using Platform::Desktop::AppWindow;
using Platform::Desktop::ArgbImage;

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

Span ArtworkAlongColumn(const ArgbImage& image, int column, int from, int to) {
  Span span;
  for (int r = from; r < to; ++r)
    if (!ShadeOfWall(image.At(column, r))) {
      if (span.first < 0) span.first = r;
      span.last = r;
    }
  return span;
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
    std::string error;
    host = DesktopHost::Start(options, error);
    ASSERT_TRUE(host) << error;
    AppWindow::Options look;
    look.title = "Pelmora test " + std::to_string(getpid());
    window = AppWindow::Open(host->GetEngine(), host->Room(), look, error);
    ASSERT_TRUE(window) << error;

    Platform::DeepLinkReceiver::Activate("https://ar.demo.pelmora.example/?id=1201&height=100&width=70");
    Engine().LoadScene(host->Config().settings.startScene);
    ASSERT_TRUE(StepUntil([&] { return Screen(Engine()).ContentArrived(); })) << "the artwork did not arrive";
    ASSERT_TRUE(StepUntil([&] {
      if (auto id = Shell("xdotool search --name '^" + look.title + "$'")) windowId = id->substr(0, id->find('\n'));
      return !windowId.empty();
    })) << "the window did not appear";
    // Frames until the window has its size and the content's overlays show.
    ASSERT_TRUE(StepUntil([&] { return window->Frame().width == 540 && window->Frame().height == 960; }));
  }

  Platform::Engine& Engine() { return host->GetEngine(); }

  // Frames (1/60 s of app time each) until `done`, for at most 20 s of real time.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline || !Engine().Step()) return false;
      usleep(2000);
    }
    return true;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Engine().Step(), usleep(2000);
  }

  // xdotool with the window's id in place of WID; then frames until the X server's events
  // have come in.
  void Xdo(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    for (std::size_t at; (at = command.find("WID")) != std::string::npos;) command.replace(at, 3, windowId);
    ASSERT_TRUE(Shell(command)) << command;
    // The events reach the window through the X server: frames for a while of real time, so a
    // busy machine still delivers them before the next step.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    do Frames(1);
    while (std::chrono::steady_clock::now() < until);
  }
  void Click(int x, int y) {
    Xdo("mousemove --window WID " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }

  ARController& Ar() { return *Screen(Engine()).Find<ARController>(); }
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
};

// 0.7 m at 2.5 m in a 540 x 960 window: 0.7 / 2.5 x 480 / tan 30 degrees = 232.8 pixels.
constexpr double kArtworkWidth = 232.8;

TEST_F(WindowTest, AClickOnTheWallPlacesTheArtworkAtItsTrueWidthAndADragCarriesItUnderThePointer) {
  Click(270, 480);
  ASSERT_TRUE(StepUntil([&] { return Placed(); }));
  Frames(2);
  const Span placed = ArtworkAlongRow(window->Frame(), 480);
  EXPECT_NEAR(placed.Width(), kArtworkWidth, 3);
  EXPECT_NEAR(placed.Centre(), 270, 2);

  // Held for longer than a tap, then moved: the artwork follows and stays under the pointer.
  Xdo("mousemove --window WID 270 480 mousedown 1");
  ASSERT_TRUE(StepUntil([&] { return Engine().GetInput().TouchCount() == 1; }));
  Frames(20);
  for (int step = 1; step <= 5; ++step)
    Xdo("mousemove --window WID " + std::to_string(270 + 16 * step) + " " + std::to_string(480 + 10 * step));
  Xdo("mouseup 1");
  Frames(2);
  EXPECT_TRUE(Placed());
  const Span moved = ArtworkAlongRow(window->Frame(), 530);
  EXPECT_NEAR(moved.Centre(), 350, 2);
  EXPECT_NEAR(moved.Width(), kArtworkWidth, 3);
  // Its top edge (the info panel covers its foot): 1 m high, 332.6 px, centred on the pointer.
  const Span down = ArtworkAlongColumn(window->Frame(), 350, 150, 600);
  EXPECT_NEAR(down.first, 530 - 332.6 / 2, 2);

  // A short click picks it up: only the wall is left there.
  Click(350, 530);
  EXPECT_FALSE(Placed());
  EXPECT_EQ(ArtworkAlongRow(window->Frame(), 530).Width(), 0);
}

TEST_F(WindowTest, TheFavouriteToggleAsksAndYesStoresItWithoutMovingTheArtworkBehindTheDialog) {
  Click(270, 480);
  ASSERT_TRUE(StepUntil([&] { return Placed(); }));
  const Platform::Vector3 before = Artwork().Position();

  // The heart at the bottom right: 860..1040 x 40..220 of the 1080 x 1920 screen.
  Click(475, 895);
  ASSERT_TRUE(ShownDialog()) << "no dialog";
  // Yes sits over the artwork (150..510 x 800..920): the click answers and touches nothing behind.
  Click(165, 530);
  EXPECT_FALSE(ShownDialog()) << "the dialog is still there";
  EXPECT_TRUE(Favourites::IsFavourite(*Ar().GetContent()));
  EXPECT_TRUE(host->GetEngine().GetServices().store->Load(Favourites::STORE_KEY));
  EXPECT_TRUE(Placed());
  EXPECT_EQ(Artwork().Position(), before);
}

TEST_F(WindowTest, EscapeGoesBack) {
  Xdo("key --window WID Escape");
  EXPECT_TRUE(StepUntil([&] { return Engine().CurrentSceneName() == host->Config().settings.startScene; }));
}

}  // namespace
}  // namespace Pelmora::Runner
