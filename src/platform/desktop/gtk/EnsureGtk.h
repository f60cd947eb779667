#pragma once

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop {

// Starts GTK once for the process, with the settings a run without a desktop session needs
// (the cairo renderer, no accessibility bus, no compositing: each is left alone when already
// set in the environment). The window and the web view both stand on it. Says why not when there
// is no display to work on.
Result<void> EnsureGtk();

}  // namespace Pelmora::Platform::Desktop
