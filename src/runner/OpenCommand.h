#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora open [options] [--] LINK`: opens the link as a deep link and reports the visit.
int RunOpenCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
// `pelmora demo [options]`: the visit of the demo shop's first artwork, with a screenshot.
int RunDemoCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
