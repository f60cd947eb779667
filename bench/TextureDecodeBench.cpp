// Decoding camera-sized pictures to the shown texture (longest side at most 4096), each against
// its library's own decode of the same file in the same process: TurboJPEG at the scale that
// gives the same output, libpng's whole decode.
#include <benchmark/benchmark.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "bench/support/BenchPictures.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/sandbox/ParserSandbox.h"

namespace Pelmora::Bench {
namespace {

using Platform::Desktop::DecodeTexture;
using Platform::Desktop::ParserSandbox;

enum class Format { Jpeg, Png };

const std::vector<std::uint8_t>& Picture(Format format, const PictureSize& size) {
  static std::map<std::pair<Format, const char*>, std::vector<std::uint8_t>> made;
  auto& bytes = made[{format, size.name}];
  if (bytes.empty()) bytes = format == Format::Jpeg ? CameraJpeg(size) : ScanPng(size);
  return bytes;
}

void Label(benchmark::State& state, const std::vector<std::uint8_t>& bytes, int width, int height) {
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " from " + std::to_string(bytes.size() >> 10) +
                 " KiB");
}

void BM_DecodeToTexture(benchmark::State& state, Format format, PictureSize size) {
  const auto& bytes = Picture(format, size);
  int width = 0, height = 0;
  for (auto _ : state) {
    auto result = DecodeTexture(bytes);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    width = (*result)->width;
    height = (*result)->height;
    benchmark::DoNotOptimize((*result)->rgba.data());
  }
  Label(state, bytes, width, height);
}

std::shared_ptr<ParserSandbox> Sandbox() {
  ParserSandbox::Options options;
  options.helper = Platform::Desktop::FindBesideModules(ParserSandbox::kHelperName).value_or("");
  return std::make_shared<ParserSandbox>(options);
}

// The same decode through the parser sandbox, its helper started and warm, the texture mapped
// from the helper's memory: against BM_DecodeToTexture, what the sandbox costs a picture.
void BM_DecodeInSandbox(benchmark::State& state, Format format, PictureSize size) {
  static const auto sandbox = Sandbox();
  ParserSandbox::Install(sandbox);
  if (auto warm = DecodeTexture(Picture(format, size)); !warm || !(*warm)->rgba.IsLent())
    state.SkipWithError(warm ? "the sandbox did not start" : warm.error().c_str());
  else
    BM_DecodeToTexture(state, format, size);
  ParserSandbox::Install(nullptr);
}

// A new sandbox's first picture (a small one): the helper's start, paid once by a run that
// decodes.
void BM_SandboxFirstPicture(benchmark::State& state) {
  const auto bytes = CameraJpeg({64, 48, "tiny"});
  for (auto _ : state) {
    auto sandbox = Sandbox();
    if (!sandbox->Texture(bytes, {})) {
      state.SkipWithError("the sandbox did not start");
      break;
    }
  }
}

// Times TurboJPEG's own decode of `bytes` to RGBA at w x h, then releases the handle.
void TimeTurboDecode(benchmark::State& state, tjhandle handle, const std::vector<std::uint8_t>& bytes, int w, int h) {
  for (auto _ : state) {
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    if (tjDecompress2(handle, bytes.data(), bytes.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
      break;
    }
    benchmark::DoNotOptimize(rgba.data());
  }
  tjDestroy(handle);
  Label(state, bytes, w, h);
}

// TurboJPEG alone, at the scale the texture gets: the same output, nothing else done.
void BM_TurboJpegScaled(benchmark::State& state, PictureSize size) {
  const auto& bytes = Picture(Format::Jpeg, size);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  tjDecompressHeader3(handle, bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace);
  tjscalingfactor scale{1, 1};
  while (std::max(TJSCALED(width, scale), TJSCALED(height, scale)) > 4096) scale.denom *= 2;
  const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
  TimeTurboDecode(state, handle, bytes, w, h);
}

// A first picture to show at once: TurboJPEG at one eighth, its cheapest scale. Against the
// decode to the texture, this is how soon a preview could be on the wall.
void BM_PreviewDecode(benchmark::State& state, PictureSize size) {
  const auto& bytes = Picture(Format::Jpeg, size);
  tjhandle handle = tjInitDecompress();
  const tjscalingfactor scale{1, 8};
  const int w = TJSCALED(size.width, scale), h = TJSCALED(size.height, scale);
  TimeTurboDecode(state, handle, bytes, w, h);
}

// libpng's simplified reader, the whole picture at full size.
void BM_LibpngWhole(benchmark::State& state, PictureSize size) {
  const auto& bytes = Picture(Format::Png, size);
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      state.SkipWithError(image.message);
      break;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr);
    benchmark::DoNotOptimize(rgba.data());
  }
  Label(state, bytes, size.width, size.height);
}

BENCHMARK_CAPTURE(BM_DecodeToTexture, jpeg_12MP, Format::Jpeg, k12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TurboJpegScaled, jpeg_12MP, k12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeToTexture, jpeg_24MP, Format::Jpeg, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TurboJpegScaled, jpeg_24MP, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewDecode, jpeg_24MP, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeInSandbox, jpeg_24MP, Format::Jpeg, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeInSandbox, jpeg_12MP, Format::Jpeg, k12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeInSandbox, png_24MP, Format::Png, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SandboxFirstPicture)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeToTexture, png_12MP, Format::Png, k12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibpngWhole, png_12MP, k12MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeToTexture, png_24MP, Format::Png, k24MP)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibpngWhole, png_24MP, k24MP)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
