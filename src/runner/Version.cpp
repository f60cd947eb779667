/*
 * Returns the text of the PELMORA_VERSION macro, fixed at compile time.
 */
#include "runner/Version.h"

namespace Pelmora::Runner {

const char* Version() { return PELMORA_VERSION; }

}  // namespace Pelmora::Runner
