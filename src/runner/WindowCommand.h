#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "host/DesktopHost.h"

namespace Pelmora::Host {
class Visitor;
}

namespace Pelmora::Runner {

struct WindowOptions : Host::HostOptions {
  std::optional<std::string> link;  // delivered as a deep link once the app has started
  // Without a link: where the visitor goes from the start scene before the person takes over.
  std::function<void(Host::Visitor&)> reach;
};

// The whole app in a window, from its start scene, until the window is closed or the app
// quits: prints `scene: NAME` on `out` whenever the scene changes. Gives the exit status: 0,
// 1 when the host cannot start, 2 without a display.
int RunWindow(WindowOptions options, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
