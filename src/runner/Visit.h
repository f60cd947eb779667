#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/DesktopHost.h"
#include "platform/core/Math.h"

namespace Pelmora::Host {
class Visitor;
}

namespace Pelmora::Runner {

// One scripted visit: a link arrives, the artwork loads, the visitor taps the wall and perhaps
// marks a favourite and takes a screenshot.
struct OpenOptions : Host::HostOptions {
  std::string link;
  Platform::Vector2 tap{0.5f, 0.5f};  // fractions of the screen from its top left corner
  bool favourite = false;
  bool screenshot = false;
  double timeoutSeconds = 60;
  // A size to choose once the artwork hangs: width and height in metres.
  std::optional<Platform::Vector2> size;
  // More artworks hung beside the first, in this order: content links, or rows of the favourites.
  std::vector<std::string> alsoLinks;
  std::vector<std::size_t> alsoFavourites;
};

// Runs the visit and writes the report to `out` (what the visitor sees) and problems of the
// run itself to `err`. Gives the exit status: 0 with the artwork placed and no error shown,
// 1 otherwise. Once the visit ran, it ends the process with that status as soon as its writes
// are on disk (DesktopHost::Leave): it is the whole of `pelmora open` and `pelmora demo`.
int RunVisit(const OpenOptions& options, std::ostream& out, std::ostream& err);

// The same visit on a host that runs already, the artwork sent on its way by what the visitor
// does in `begin` instead of a deep link (a tap on a favourite, say).
int RunVisitOn(Host::DesktopHost& host, const OpenOptions& options, const std::function<void(Host::Visitor&)>& begin,
               std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
