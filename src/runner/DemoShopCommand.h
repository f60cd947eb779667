#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora demo-shop [--port N] [--catalogue FILE]`: serves the demo shop on 127.0.0.1 until
// SIGINT or SIGTERM. argv[0] is the command's own name; the options follow. Prints
// "demo shop listening on http://127.0.0.1:PORT" on `out` once it serves, and one line per
// request on `err`. Returns 0 after a signal or --help, 1 when the shop cannot start, 2 for
// a wrong option.
int RunDemoShopCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
