#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/image/TextureDecoder.h"
#include "platform/services/Texture.h"

namespace Pelmora::Testing {

// A QR picture of `text` made by Debian's qrencode (another encoder than the one under test);
// false when qrencode is not there.
inline bool QrencodePng(const std::string& text, const std::filesystem::path& file, int moduleSize = 6) {
  if (std::system("command -v qrencode >/dev/null 2>&1") != 0) return false;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = "qrencode -s " + std::to_string(moduleSize) + " -o '" + file.string() + "' " + quoted;
  return std::system(command.c_str()) == 0 && std::filesystem::exists(file);
}

inline std::optional<Platform::Texture> ReadPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto decoded = Platform::Desktop::DecodeTexture(bytes);
  if (!decoded) return std::nullopt;
  return **decoded;
}

// A light grey frame with `picture` (when given) in its middle, as a camera would see a card.
inline Platform::Texture CameraView(int width, int height, const Platform::Texture* picture) {
  Platform::Texture frame{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 230)};
  if (!picture) return frame;
  const int left = (width - picture->width) / 2, top = (height - picture->height) / 2;
  for (int y = 0; y < picture->height; ++y)
    std::memcpy(&frame.rgba[(std::size_t(top + y) * width + left) * 4],
                &picture->rgba[std::size_t(y) * picture->width * 4], std::size_t(picture->width) * 4);
  return frame;
}

}  // namespace Pelmora::Testing
