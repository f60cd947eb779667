#include "runner/WindowCommand.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <thread>

#include "host/FrameLoop.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/gtk/GtkModule.h"
#include "platform/services/DeepLinks.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

namespace {

constexpr double kNoticeSeconds = 3.5;  // a long toast

// The latest notice, for as long as a long toast shows.
class NoticeBoard {
 public:
  explicit NoticeBoard(const Host::DesktopHost& host) : host_(host) {}
  std::optional<std::string> Current() {
    const auto& notices = host_.Notices();
    const auto now = std::chrono::steady_clock::now();
    if (notices.size() > seen_) {
      seen_ = notices.size();
      shown_ = notices.back();
      since_ = now;
    }
    if (shown_ && std::chrono::duration<double>(now - since_).count() > kNoticeSeconds) shown_.reset();
    return shown_;
  }

 private:
  const Host::DesktopHost& host_;
  std::size_t seen_ = 0;
  std::optional<std::string> shown_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

int RunWindow(WindowOptions options, std::ostream& out, std::ostream& err) {
  if (!DisplayAvailable()) {
    err << "pelmora: no display: the window needs one (set DISPLAY, or run under xvfb-run)\n";
    return 2;
  }
  options.realTime = true;
  options.openPages = true;
  std::string error;
  const auto* gtk = Platform::Desktop::LoadModuleTable<Platform::Desktop::GtkModule>("gtk", error);
  if (!gtk) {
    err << "pelmora: " << error << "\n";
    return 1;
  }
  auto host = StartHost(options, err);
  if (!host) return 1;
  Platform::Engine& engine = host->GetEngine();
  NoticeBoard notices(*host);
  Platform::Desktop::AppWindow::Options look;
  look.notice = [&notices] { return notices.Current(); };
  auto window = gtk->openWindow(engine, host->Room(), look, error);
  if (!window) {
    err << "pelmora: " << error << "\n";
    return 2;
  }
  // The browser scene's pages show inside the window.
  engine.GetServices().webViews = gtk->openWebViews(engine.OnBeforeFrame, error, false);

  if (options.link) Platform::DeepLinkReceiver::Activate(*options.link);
  engine.LoadScene(host->Config().settings.startScene);
  std::string scene;
  Host::Run(
      engine, [&] { return window->Closed(); }, Host::Pacing::RealTime, std::numeric_limits<double>::infinity(),
      [&](auto) {
        if (engine.CurrentSceneName() == scene) return;
        scene = engine.CurrentSceneName();
        out << "scene: " << scene << std::endl;
      });
  return 0;
}

}  // namespace Pelmora::Runner
