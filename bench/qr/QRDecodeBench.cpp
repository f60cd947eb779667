// The QR screen's decode of one camera frame against ZXing's own defaults on the same frame:
// a 1280 x 720 grey picture, a printed code of a content link in it, and the same picture
// without the code (what most frames of a scan are).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"
#include "platform/services/Camera.h"

namespace Pelmora::Bench {
namespace {

using Platform::CameraFrame;
using Platform::PixelFormat;

// A wall in uneven light with a camera's noise, and where asked a printed code on it.
CameraFrame Frame(bool withCode) {
  CameraFrame frame{1280, 720, PixelFormat::Grey, {}};
  frame.pixels.resize(std::size_t(frame.width) * frame.height);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-10, 10);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      frame.pixels[std::size_t(y) * frame.width + x] = static_cast<std::uint8_t>(
          std::clamp(110 + x * 60 / frame.width + y * 30 / frame.height + noise(random), 0, 255));
  if (!withCode) return frame;
  const auto png = Platform::Desktop::QRCodePng(
      "https://ar.demo.pelmora.example/?id=1201&variationID=120142&height=100&width=70", 5);
  if (!png) throw std::runtime_error(png.error());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png->data(), png->size())) throw std::runtime_error(image.message);
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> code(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, code.data(), 0, nullptr)) throw std::runtime_error(image.message);
  // Printed: ink not quite black, paper not quite white, the camera's noise over both.
  const int left = 700, top = 180;
  for (png_uint_32 y = 0; y < image.height && top + y < 720u; ++y)
    for (png_uint_32 x = 0; x < image.width && left + x < 1280u; ++x) {
      const int ink = code[y * image.width + x] < 128 ? 40 : 215;
      frame.pixels[std::size_t(top + y) * frame.width + left + x] =
          static_cast<std::uint8_t>(std::clamp(ink + noise(random), 0, 255));
    }
  return frame;
}

const CameraFrame& Picture(bool withCode) {
  static const CameraFrame with = Frame(true), without = Frame(false);
  return withCode ? with : without;
}

void Expect(benchmark::State& state, bool withCode, bool found) {
  if (found != withCode) state.SkipWithError(withCode ? "the code was not read" : "a code was read where none is");
}

void BM_QRDecode(benchmark::State& state, bool withCode) {
  const CameraFrame& frame = Picture(withCode);
  bool found = false;
  for (auto _ : state) {
    const auto text = Platform::Desktop::ZXingQRDecoder::Decode(frame);
    found = text.has_value();
    benchmark::DoNotOptimize(text);
  }
  Expect(state, withCode, found);
}

// ZXing as it comes: every format, its default effort.
void BM_ZXingDefaults(benchmark::State& state, bool withCode) {
  const CameraFrame& frame = Picture(withCode);
  const ZXing::ImageView view(frame.pixels.data(), frame.width, frame.height, ZXing::ImageFormat::Lum);
  bool found = false;
  for (auto _ : state) {
    const ZXing::Result result = ZXing::ReadBarcode(view);
    found = result.isValid();
    benchmark::DoNotOptimize(result);
  }
  Expect(state, withCode, found);
}

BENCHMARK_CAPTURE(BM_QRDecode, code, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDefaults, code, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QRDecode, no_code, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZXingDefaults, no_code, false)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
