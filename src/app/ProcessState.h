#pragma once

namespace Pelmora {

// Puts every process-wide field of the app back to its start value, as in a fresh process.
void ResetProcessState();

}  // namespace Pelmora
