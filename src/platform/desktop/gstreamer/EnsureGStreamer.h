#pragma once

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop {

// Starts GStreamer once for the process, or says why it cannot start. Needs no GStreamer header,
// so callers outside the desktop library can ask.
Result<void> EnsureGStreamer();

}  // namespace Pelmora::Platform::Desktop
