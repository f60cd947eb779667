#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora favourites [open N | remove N] [options]`: lists the stored favourites as the
// favourites screen shows them, opens row N in the AR view (with the report of `open`), or
// switches row N's toggle off, answering yes, and lists what is left.
int RunFavouritesCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
