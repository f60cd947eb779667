#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Pelmora::Platform::Desktop {

// A printable QR code for `text` (UTF-8) as a grey PNG: black modules of `moduleSize` pixels
// on white, with the four-module quiet zone that scanners need. None when the text does not
// fit in a QR code.
std::optional<std::vector<std::uint8_t>> QRCodePng(const std::string& text, int moduleSize = 8);

// Writes QRCodePng to `file`; gives why it could not.
std::optional<std::string> WriteQRCodePng(const std::string& text, const std::filesystem::path& file,
                                          int moduleSize = 8);

}  // namespace Pelmora::Platform::Desktop
