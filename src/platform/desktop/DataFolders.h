#pragma once

#include <filesystem>

namespace Pelmora::Platform::Desktop {

// $XDG_DATA_HOME/pelmora, or ~/.local/share/pelmora.
std::filesystem::path DefaultDataFolder();
// $XDG_CACHE_HOME/pelmora, or ~/.cache/pelmora.
std::filesystem::path DefaultCacheFolder();
// $XDG_PICTURES_DIR/Pelmora, or ~/Pictures/Pelmora.
std::filesystem::path DefaultGalleryFolder();

}  // namespace Pelmora::Platform::Desktop
