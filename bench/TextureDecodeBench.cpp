// Decoding a 24-megapixel camera picture (6000 x 4000), whole and under a texture side limit.
// Under a limit the JPEG is decoded straight at a reduced scale: 1/2 for 4096, 1/4 for 2048.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/desktop/image/TextureDecoder.h"

namespace {

// Smooth gradients with sensor-like noise, compressed as a camera would (4:2:0, quality 90),
// so the entropy decoder has a photo's amount of work.
const std::vector<std::uint8_t>& CameraJpeg() {
  static const std::vector<std::uint8_t> jpeg = [] {
    const int width = 6000, height = 4000;
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
        const int base[] = {x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)};
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
      }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, 90, 0) != 0)
      throw std::runtime_error(tjGetErrorStr2(handle));
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
  }();
  return jpeg;
}

// Argument: the side limit; 0 decodes the whole picture.
void BM_DecodeJpeg24MP(benchmark::State& state) {
  const auto& jpeg = CameraJpeg();
  const Pelmora::Platform::Desktop::TextureDecodeOptions options{.maxSide = static_cast<int>(state.range(0))};
  int width = 0, height = 0;
  for (auto _ : state) {
    auto result = Pelmora::Platform::Desktop::DecodeTexture(jpeg, options);
    if (!result.texture) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    width = result.texture->width;
    height = result.texture->height;
    benchmark::DoNotOptimize(result.texture->rgba.data());
  }
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " from " + std::to_string(jpeg.size() / 1024) +
                 " KiB");
  state.counters["MiB"] = double(width) * height * 4 / (1 << 20);
}
BENCHMARK(BM_DecodeJpeg24MP)->ArgName("maxSide")->Arg(0)->Arg(4096)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
