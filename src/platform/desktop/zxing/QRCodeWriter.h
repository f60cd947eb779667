#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop {

// A printable QR code for `text` (UTF-8) as a grey PNG: black modules of `moduleSize` pixels
// on white, with the four-module quiet zone that scanners need; why not when the text does not
// fit in a QR code.
Result<std::vector<std::uint8_t>> QRCodePng(const std::string& text, int moduleSize = 8);

// Writes QRCodePng to `file`, or says why it could not.
Result<void> WriteQRCodePng(const std::string& text, const std::filesystem::path& file, int moduleSize = 8);

}  // namespace Pelmora::Platform::Desktop
