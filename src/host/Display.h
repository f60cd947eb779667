#pragma once

#include <filesystem>
#include <string>

#include "platform/core/Result.h"

namespace Pelmora::Host {

// Whether a display is named, so that a window can be opened.
bool DisplayAvailable();

// Why the toolkit of the windows and pages cannot work here: its module is missing, or there is
// no display to open them on.
struct DisplayError {
  enum class Kind { ModuleMissing, NoDisplay };
  Kind kind;
  std::string why;
};
Platform::Result<void, DisplayError> EnsureDisplay();

// A printable QR code for `text` as a PNG file, each module `moduleSize` pixels wide.
Platform::Result<void> WriteQRCodePng(const std::string& text, const std::filesystem::path& file, int moduleSize);

}  // namespace Pelmora::Host
