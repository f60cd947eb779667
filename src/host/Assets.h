#pragma once

#include <filesystem>

namespace Pelmora::Host {

// Where the settings and the demo data are: $PELMORA_ASSETS when set, else the source tree's
// assets/ of this build, else the installed share/pelmora beside the binary's folder.
std::filesystem::path AssetFolder();

}  // namespace Pelmora::Host
