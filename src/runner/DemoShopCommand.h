#pragma once

namespace Pelmora::Runner {

// `pelmora demo-shop [--port N] [--catalogue FILE]`: serves the demo shop on 127.0.0.1 until
// SIGINT or SIGTERM. argv[0] is the command's own name; the options follow. Prints
// "demo shop listening on http://127.0.0.1:PORT" on stdout once it serves, and one line per
// request on stderr. Returns 0 after a signal or --help, 1 when the shop cannot start, 2 for
// a wrong option.
int RunDemoShopCommand(int argc, char** argv);

}  // namespace Pelmora::Runner
