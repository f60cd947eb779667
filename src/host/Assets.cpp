/*
 * Tries the asset folders in order and takes a built-in one only if it holds pelmora.json; when
 * none does, the build's own path comes back unchecked.
 */
#include "host/Assets.h"

#include <cstdlib>
#include <system_error>

namespace Pelmora::Host {

std::filesystem::path AssetFolder() {
  if (const char* folder = std::getenv("PELMORA_ASSETS"); folder && *folder) return folder;
  std::error_code ec;
  const std::filesystem::path built(PELMORA_ASSET_DIR);
  if (std::filesystem::exists(built / "pelmora.json", ec)) return built;
  const auto binary = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // Two levels up from the binary: /opt/x/bin/app gives /opt/x/share/pelmora.
    const auto installed = binary.parent_path().parent_path() / "share" / "pelmora";
    if (std::filesystem::exists(installed / "pelmora.json", ec)) return installed;
  }
  return built;
}

}  // namespace Pelmora::Host
