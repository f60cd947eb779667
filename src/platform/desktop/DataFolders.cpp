/*
 * Works out the default data, cache and gallery folders from the environment; it only builds paths
 * and creates nothing.
 */
#include "platform/desktop/DataFolders.h"

#include <cstdlib>

namespace Pelmora::Platform::Desktop {
namespace {
std::filesystem::path FromEnvironment(const char* variable, const char* fallbackUnderHome) {
  // A variable set to an empty text counts as unset.
  if (const char* value = std::getenv(variable); value && *value) return value;
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative to the working directory, as in ./.cache/pelmora.
  return std::filesystem::path(home && *home ? home : ".") / fallbackUnderHome;
}
}  // namespace

std::filesystem::path DefaultDataFolder() { return FromEnvironment("XDG_DATA_HOME", ".local/share") / "pelmora"; }

std::filesystem::path DefaultCacheFolder() { return FromEnvironment("XDG_CACHE_HOME", ".cache") / "pelmora"; }

std::filesystem::path DefaultGalleryFolder() { return FromEnvironment("XDG_PICTURES_DIR", "Pictures") / "Pelmora"; }

}  // namespace Pelmora::Platform::Desktop
