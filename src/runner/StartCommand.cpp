#include "runner/StartCommand.h"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/screens/Screens.h"
#include "host/DesktopHost.h"
#include "host/VisibleScreen.h"
#include "platform/scene/Input.h"
#include "platform/services/Screen.h"
#include "platform/ui/Widgets.h"
#include "runner/Arguments.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

using Platform::Engine;

namespace {

constexpr const char* kIntroduction =
    "usage: pelmora start [--key KEY]... [--tap X,Y]... [options]\n"
    "\n"
    "Runs the app from its first scene: the splash video, which leads on to the start scene\n"
    "when it ends. Prints `scene: NAME` at every change of scene. Each --key (Space, Return,\n"
    "Back, Tab, a letter or a digit) is pressed and released and each --tap (fractions of the\n"
    "screen from its top left corner) lifted, in the order given, once the one before has had\n"
    "its effect; the run ends when the start scene has been reached and all are spent.\n"
    "\n"
    "options:\n";

struct StartOptions : Host::HostOptions {
  std::vector<std::variant<Platform::Key, Platform::Vector2>> actions;
  double timeoutSeconds = 60;
};

// Frames of one sixtieth of a second, each given its share of real time, so the splash video
// (which plays at its own pace) and the app's waits agree.
constexpr auto kFrame = std::chrono::microseconds(16667);
// Frames an action gets to have its effect when it changes no scene.
constexpr int kSettleFrames = 30;

Platform::Button* ButtonAt(Engine& engine, Platform::Vector2 point) {
  if (!engine.CurrentScene()) return nullptr;
  for (auto* button : engine.CurrentScene()->FindComponents<Platform::Button>(false))
    if (button->IsActiveAndEnabled() && button->screenRect && button->screenRect->Contains(point)) return button;
  return nullptr;
}

}  // namespace

int RunStartCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  StartOptions options;
  OptionTable table;
  table
      .Value("--key", "KEY", "a key pressed and released, after the keys and taps before it",
             [&options](const std::string& value) -> std::optional<std::string> {
               auto key = Platform::KeyFromName(value);
               if (!key) return "takes a key: Space, Return, Back, Tab, a letter or a digit.";
               options.actions.emplace_back(*key);
               return std::nullopt;
             })
      .Value("--tap", "X,Y", "a finger put down and lifted there, as fractions of the screen",
             [&options](const std::string& value) -> std::optional<std::string> {
               const auto comma = value.find(',');
               auto x = comma == std::string::npos ? std::nullopt : ParseNumber(value.substr(0, comma));
               auto y = comma == std::string::npos ? std::nullopt : ParseNumber(value.substr(comma + 1));
               if (!x || !y || *x < 0 || *x > 1 || *y < 0 || *y > 1) return "takes X,Y, each from 0 to 1.";
               options.actions.emplace_back(Platform::Vector2{*x, *y});
               return std::nullopt;
             })
      .Value("--timeout", "SECONDS", "how long to wait for the start scene (default 60)",
             [&options](const std::string& value) -> std::optional<std::string> {
               auto seconds = ParseNumber(value);
               if (!seconds || !(*seconds > 0)) return "takes a number of seconds above 0.";
               options.timeoutSeconds = *seconds;
               return std::nullopt;
             });
  AddHostOptions(table, options);
  if (auto status = table.Parse(argc, argv, kIntroduction + table.Help(), out, err)) return *status;

  auto host = StartHost(options, err);
  if (!host) return 1;
  Engine& engine = host->GetEngine();
  const std::string startScene = host->Config().settings.startScene;
  std::string shown;
  bool reachedStart = false;
  int quiet = 0;  // frames since the scene last changed or an action was given
  auto watch = engine.OnAfterFrame.Subscribe([&] {
    const std::string name = engine.CurrentSceneName();
    ++quiet;
    if (name == shown) return;
    shown = name;
    quiet = 0;
    if (name == startScene) reachedStart = true;
    out << "scene: " << name << "\n" << std::flush;
  });

  engine.LoadScene(SceneNames::kSplash);
  std::size_t next = 0;
  Platform::ScopedConnection tapButton;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
  auto frameEnd = std::chrono::steady_clock::now();
  bool exited = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (next < options.actions.size() && quiet >= kSettleFrames) {
      Platform::Input& input = engine.GetInput();
      if (const auto* key = std::get_if<Platform::Key>(&options.actions[next])) {
        input.QueueKeyDown(*key);
        input.QueueKeyUp(*key);
      } else {
        const auto fraction = std::get<Platform::Vector2>(options.actions[next]);
        const Platform::Screen* screen = engine.GetServices().screen.get();
        const float width = screen ? static_cast<float>(screen->Width()) : 1080;
        const float height = screen ? static_cast<float>(screen->Height()) : 1920;
        // Screen points count from the bottom left.
        const Platform::Vector2 point{fraction.x * width, (1 - fraction.y) * height};
        input.Press(0, point);
        input.Release(0, point);
        // The UI's part of a tap: the button under the finger, tapped inside the frame.
        Platform::Handle<Platform::Button> button = ButtonAt(engine, point);
        tapButton = engine.OnBeforeFrame.Subscribe([button, &tapButton] {
          if (button) button->Tap();
          tapButton.Disconnect();
        });
      }
      ++next;
      quiet = 0;
    }
    if (!engine.Step()) {
      exited = true;
      break;
    }
    if (reachedStart && next == options.actions.size() && quiet >= kSettleFrames) break;
    frameEnd += kFrame;
    std::this_thread::sleep_until(frameEnd);
  }
  if (!reachedStart) {
    if (exited)
      err << "pelmora: the app exited before the start scene was reached\n";
    else
      err << "pelmora: the start scene was not reached within " << options.timeoutSeconds << " s\n";
    return 1;
  }
  return Host::VisibleScreen(engine).ErrorShown() ? 1 : 0;
}

}  // namespace Pelmora::Runner
