#pragma once

#include <string>

namespace Pelmora::Platform::Desktop {

// Starts GTK once for the process, with the settings a run without a desktop session needs
// (the cairo renderer, no accessibility bus, no compositing: each is left alone when already
// set in the environment). The window and the web view both stand on it. Gives why there is no
// display to work on, empty when there is.
std::string EnsureGtk();

}  // namespace Pelmora::Platform::Desktop
