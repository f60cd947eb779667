#pragma once

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop::Sandbox {

// Confines every thread of this process, for good, to what a parser needs on descriptors it
// already holds: memory, its socket, memory files, stderr, ending itself. Every other call
// (open, stat of a path, socket, connect, exec, fork, ptrace) fails with EPERM. Why not when
// the kernel refuses the filter.
Result<void> LockDown();

}  // namespace Pelmora::Platform::Desktop::Sandbox
