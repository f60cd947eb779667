/*
 * Opens the app in a window and hands it to a person. The checks run from the cheapest to the
 * last: a display, its module, the host, then the window, each with its own message and status.
 * After that the visitor makes the opening move and runs frames until the window closes.
 */
#include "runner/WindowCommand.h"

#include <limits>
#include <ostream>

#include "host/Display.h"
#include "host/FrameLoop.h"
#include "host/Visitor.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

int RunWindow(WindowOptions options, std::ostream& out, std::ostream& err) {
  if (!Host::DisplayAvailable()) {
    err << "pelmora: no display: the window needs one (set DISPLAY, or run under xvfb-run)\n";
    return 2;
  }
  options.realTime = true;
  options.openPages = true;
  // Only a missing module ends the run here; other display errors are left to the steps below.
  if (auto display = Host::EnsureDisplay();
      !display && display.error().kind == Host::DisplayError::Kind::ModuleMissing) {
    err << "pelmora: " << display.error().why << "\n";
    return 1;
  }
  auto host = StartHost(options, err);
  if (!host) return 1;
  if (auto window = host->OpenWindow(); !window) {
    err << "pelmora: " << window.error() << "\n";
    return 2;
  }
  auto scenes = PrintScenes(host->GetEngine(), out);
  // An infinite limit, since a person may keep the window open as long as they like.
  Host::Visitor visitor(*host, std::numeric_limits<double>::infinity(), Host::Pacing::RealTime);
  // A person starting the app sees the splash first; a link given opens its artwork at once.
  if (options.link) {
    visitor.Start(options.link);
  } else if (options.reach) {
    visitor.Start();
    options.reach(visitor);
  } else {
    visitor.StartAtSplash();
  }
  visitor.RunUntil([&] { return host->WindowClosed(); });
  return 0;
}

}  // namespace Pelmora::Runner
