/*
 * Runs the app from its splash and plays a list of keys and taps into it until the start scene has
 * been reached. The option callbacks fill one ordered list, which the visitor then works through
 * one action at a time. Meanwhile a frame callback notes whether the start scene has appeared, and
 * that note decides between the timeout or exit messages and the normal ending.
 */
#include "runner/StartCommand.h"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "host/DesktopHost.h"
#include "host/Visitor.h"
#include "platform/scene/Input.h"
#include "runner/Arguments.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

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
  // One list for both kinds keeps their order: a key, a tap and another key stay three entries in
  // that sequence, which two separate lists would lose.
  std::vector<std::variant<Platform::Key, Platform::Vector2>> actions;
  double timeoutSeconds = 60;
};

}  // namespace

int RunStartCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  StartOptions options;
  OptionTable table;
  table.Value("--key", "KEY", "a key pressed and released, after the keys and taps before it",
              [&options](const std::string& value) -> std::optional<std::string> {
                auto key = Platform::KeyFromName(value);
                if (!key) return "takes a key: Space, Return, Back, Tab, a letter or a digit.";
                options.actions.emplace_back(*key);
                return std::nullopt;
              });
  AddTapOption(table, "a finger put down and lifted there, as fractions of the screen",
               [&options](Platform::Vector2 at) { options.actions.emplace_back(at); });
  AddTimeoutOption(table, "how long to wait for the start scene (default 60)", options.timeoutSeconds);
  AddHostOptions(table, options);
  // A status from Parse ends the command before any host is started.
  if (auto status = table.Parse(argc, argv, kIntroduction + table.Help(), out, err)) return *status;

  auto host = StartHost(options, err);
  if (!host) return 1;
  Platform::Engine& engine = host->GetEngine();
  const std::string startScene = host->Config().settings.startScene;
  // Stays true once set, because a later key or tap may lead on from the start scene before the
  // run ends.
  bool reachedStart = false;
  auto scenes = PrintScenes(engine, out);
  // Subscribed before the first frame runs, so an early arrival is not missed. The callback refers
  // to the locals above, which must outlive it.
  auto watch = engine.OnAfterFrame.Subscribe([&] { reachedStart |= engine.CurrentSceneName() == startScene; });

  // Frames of one sixtieth of a second of real time, so the splash video (which plays at its own
  // pace) and the app's waits agree.
  Host::Visitor visitor(*host, options.timeoutSeconds, Host::Pacing::RealTime);
  bool going = visitor.StartAtSplash();
  for (const auto& action : options.actions) {
    // A step that reports failure ends the script; the remaining actions are dropped.
    if (!going) break;
    if (const auto* key = std::get_if<Platform::Key>(&action))
      going = visitor.PressKey(*key);
    else
      going = visitor.Tap(std::get<Platform::Vector2>(action));
  }
  // Settle runs only after the start scene was reached, before the screen is examined for errors.
  if (going && visitor.WaitFor([&] { return reachedStart; })) visitor.Settle();
  if (!reachedStart) {
    if (engine.QuitRequested())
      err << "pelmora: the app exited before the start scene was reached\n";
    else
      err << "pelmora: the start scene was not reached within " << options.timeoutSeconds << " s\n";
    return 1;
  }
  // Reaching the start scene is not enough for status 0: an error on the screen still gives 1.
  return visitor.Screen().ErrorShown() ? 1 : 0;
}

}  // namespace Pelmora::Runner
