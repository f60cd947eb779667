#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora browse [URL] [--click TEXT]... [--follow URL]... [--snapshot FILE]`: the in-app
// browser on URL (default: the settings' web page), clicking and following as told; an AR link
// opens the artwork as `open` does. Needs a display: without one it says so and gives 2.
int RunBrowseCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
