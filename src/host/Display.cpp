/*
 * Tells whether windows can be opened and writes QR codes, reaching GTK and ZXing through modules
 * loaded on request, so that a missing module comes back as an error to report.
 */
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
  // A variable that is set but empty counts as unset. No connection is tried here.
  return (x && *x) || (wayland && *wayland);
}

Platform::Result<void, DisplayError> EnsureDisplay() {
  auto gtk = Desktop::LoadModuleTable<Desktop::GtkModule>("gtk");
  if (!gtk) return Unexpected(DisplayError{DisplayError::Kind::ModuleMissing, gtk.error()});
  // Reached with the module loaded, so a failure here is put down to the display.
  if (auto display = (*gtk)->ensureGtk(); !display)
    return Unexpected(DisplayError{DisplayError::Kind::NoDisplay, display.error()});
  return {};
}

Platform::Result<void> WriteQRCodePng(const std::string& text, const std::filesystem::path& file, int moduleSize) {
  auto zxing = Desktop::LoadModuleTable<Desktop::ZXingModule>("zxing");
  if (!zxing) return Unexpected(zxing.error());
  return (*zxing)->writeQRCodePng(text, file, moduleSize);
}

}  // namespace Pelmora::Host
