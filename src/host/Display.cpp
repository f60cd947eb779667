#include "host/Display.h"

#include <cstdlib>

#include "platform/desktop/Modules.h"
#include "platform/desktop/gtk/GtkModule.h"
#include "platform/desktop/zxing/ZXingModule.h"

namespace Pelmora::Host {

using Platform::Unexpected;
namespace Desktop = Platform::Desktop;

bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

Platform::Result<void, DisplayError> EnsureDisplay() {
  std::string error;
  const auto* gtk = Desktop::LoadModuleTable<Desktop::GtkModule>("gtk", error);
  if (!gtk) return Unexpected(DisplayError{DisplayError::Kind::ModuleMissing, error});
  if (std::string failure = gtk->ensureGtk(); !failure.empty())
    return Unexpected(DisplayError{DisplayError::Kind::NoDisplay, std::move(failure)});
  return {};
}

Platform::Result<void> WriteQRCodePng(const std::string& text, const std::filesystem::path& file, int moduleSize) {
  std::string error;
  const auto* zxing = Desktop::LoadModuleTable<Desktop::ZXingModule>("zxing", error);
  if (!zxing) return Unexpected(error);
  if (auto problem = zxing->writeQRCodePng(text, file, moduleSize)) return Unexpected(*problem);
  return {};
}

}  // namespace Pelmora::Host
