/*
 * Draws text as a QR code and encodes the picture as an 8-bit grey PNG, in memory or to a file.
 * ZXing gives one cell a module with no margin, the cells are enlarged into a pixel buffer that
 * starts out white, and libpng encodes the buffer. The file version has the whole PNG in memory
 * before it touches the disk, so a failed encoding writes nothing.
 */
#include "platform/desktop/zxing/QRCodeWriter.h"

#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <png.h>

#include <string_view>

#include "platform/desktop/AtomicFile.h"

namespace Pelmora::Platform::Desktop {

Result<std::vector<std::uint8_t>> QRCodePng(const std::string& text, int moduleSize) {
  if (moduleSize < 1) moduleSize = 1;
  ZXing::BitMatrix modules;
  try {
    // ZXing reports a text too long for any QR version by throwing; it goes no further.
    modules = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                  .setEncoding(ZXing::CharacterSet::UTF8)
                  .setMargin(0)
                  .encode(text, 0, 0);
  } catch (const std::exception&) {
    return Unexpected("the text is too long for a QR code");
  }
  constexpr int kQuietZone = 4;
  // The smallest QR code has 21 modules a side: at 8 pixels each that makes (21 + 2 * 4) * 8 = 232
  // pixels.
  const int side = (modules.width() + 2 * kQuietZone) * moduleSize;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < modules.height(); ++y)
    for (int x = 0; x < modules.width(); ++x) {
      if (!modules.get(x, y)) continue;
      for (int dy = 0; dy < moduleSize; ++dy) {
        // With side 232 and 8-pixel modules, module row 0 starts at pixel row 32, index 32 * 232 =
        // 7424.
        const std::size_t row = static_cast<std::size_t>((y + kQuietZone) * moduleSize + dy) * side;
        for (int dx = 0; dx < moduleSize; ++dx) grey[row + (x + kQuietZone) * moduleSize + dx] = 0;
      }
    }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(side);
  png.height = static_cast<png_uint_32>(side);
  png.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // Without a buffer libpng only reports the size needed; a row stride of 0 means tightly packed
  // rows.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, grey.data(), 0, nullptr))
    return Unexpected("cannot make a PNG of the QR code");
  std::vector<std::uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, grey.data(), 0, nullptr))
    return Unexpected("cannot make a PNG of the QR code");
  bytes.resize(size);
  return bytes;
}

Result<void> WriteQRCodePng(const std::string& text, const std::filesystem::path& file, int moduleSize) {
  auto png = QRCodePng(text, moduleSize);
  if (!png) return Unexpected(std::move(png).error());
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  if (!WriteFileAtomically(file, {bytes})) return Unexpected("cannot write " + file.string());
  return {};
}

}  // namespace Pelmora::Platform::Desktop
