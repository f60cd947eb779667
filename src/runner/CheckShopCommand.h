#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora check-shop`: tells a shop owner, in a short table, what of their shop works for
// visitors and what will fail, each problem with what to change. Exit status 0 when all is
// well, 1 otherwise, 2 for a usage error.
int RunCheckShopCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
