#pragma once

#include <string>

namespace Pelmora::Platform::Desktop {

// Starts GStreamer once for the process; gives why it cannot start, empty when it runs. Needs
// no GStreamer header, so callers outside the desktop library can ask.
std::string EnsureGStreamer();

}  // namespace Pelmora::Platform::Desktop
