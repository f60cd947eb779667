// The picture shown at once: from the last byte of a camera JPEG to the first picture on the
// content display's canvas, against the time to its full texture, through the real loader,
// network layer and frame loop against a loopback server.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchPictures.h"
#include "content/ContentDisplay.h"
#include "content/DynamicContent.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Widgets.h"
#include "tests/support/Loopback.h"

namespace Pelmora::Bench {
namespace {

using Clock = std::chrono::steady_clock;
using Platform::Desktop::CurlHttpClient;
using Platform::Desktop::CurlHttpOptions;
using Platform::Desktop::TextureDecodeOptions;
using Platform::Desktop::TextureDecodeResult;

// The content answer is the picture's address itself: only the picture's way is measured.
class PictureLoader : public DynamicContent {
 protected:
  void ProcessResponse(const std::string& json, Content& record) override { record.src = json; }
};

enum class Content { NoisyCamera, SmoothCamera };

const std::vector<std::uint8_t>& Picture(Content content) {
  static std::map<Content, std::vector<std::uint8_t>> made;
  auto& bytes = made[content];
  if (bytes.empty()) bytes = CameraJpeg(k24MP, content == Content::NoisyCamera ? 12 : 2);
  return bytes;
}

std::int64_t Now() { return Clock::now().time_since_epoch().count(); }

// `preview` false: the network layer makes no previews, which is the road before they came.
void BM_FirstPictureOnTheWall(benchmark::State& state, Content content, bool preview) {
  const auto& jpeg = Picture(content);
  const std::string body(jpeg.begin(), jpeg.end());
  Testing::LoopbackServer server;
  server.server.Get("/picture.jpg",
                    [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "image/jpeg"); });
  server.server.Get("/content", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(server.Url("/picture.jpg"), "text/plain");
  });
  server.Start();

  // The body's last byte is in when the first decode starts on it (a thread wake-up later).
  std::atomic<std::int64_t> lastByte{std::numeric_limits<std::int64_t>::max()};
  auto stamp = [&lastByte] {
    std::int64_t now = Now(), seen = lastByte.load();
    while (now < seen && !lastByte.compare_exchange_weak(seen, now)) {
    }
  };
  CurlHttpOptions options;
  options.decodeTexture = [stamp](const Platform::Desktop::PictureBytes& bytes, const TextureDecodeOptions& limits) {
    stamp();
    return Platform::Desktop::DecodeTexture(bytes, limits);
  };
  // Loopback brings the body at once, so it is decoded whole, stamped above; decoding while the
  // bytes arrive is pelmora_line_speed's to measure. A preview is only made on a slow line now.
  options.decodeTextureStream = nullptr;
  options.decodePreview = nullptr;
  if (preview)
    options.decodePreview = [stamp](std::span<const std::uint8_t> bytes, const TextureDecodeOptions& limits) {
      stamp();
      return Platform::Desktop::DecodeJpegPreview(bytes, limits);
    };

  Platform::Engine engine;
  engine.GetServices().http = std::make_shared<CurlHttpClient>(engine.Queue(), options);
  DynamicContent* loader = nullptr;
  engine.Catalogue().Add("Content", [&](Platform::Scene& scene) {
    auto& root = CreateContentDisplay(scene.CreateRoot("Artwork"));
    loader = &root.AddComponent<PictureLoader>();
    loader->urlTemplate = server.Url("/content?{0}");
  });
  engine.LoadScene("Content");
  engine.Step();
  auto* renderer =
      engine.CurrentScene()->Find(ContentDisplayNames::kImageCanvas)->GetComponent<Platform::MeshRenderer>();

  double firstTotal = 0, fullTotal = 0;
  int id = 0;
  for (auto _ : state) {
    renderer->material.mainTexture.reset();
    lastByte = std::numeric_limits<std::int64_t>::max();
    loader->LoadDynamicContent(std::to_string(++id), std::nullopt, {0.6f, 0, 0});
    std::int64_t first = 0, full = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // The frame loop as `pelmora open` runs it: a frame, then up to a millisecond's wait for
    // finished work, going on the moment it comes.
    while (!full && Clock::now() < deadline) {
      engine.Step();
      const auto& shown = renderer->material.mainTexture;
      if (shown && !first) first = Now();
      if (shown && !loader->AwaitsFullPicture()) full = Now();
      engine.Queue().WaitFor(std::chrono::milliseconds(1));
    }
    if (!full) {
      state.SkipWithError("the picture did not arrive");
      break;
    }
    const double firstSeconds = std::chrono::duration<double>(Clock::duration(first - lastByte.load())).count();
    const double fullSeconds = std::chrono::duration<double>(Clock::duration(full - lastByte.load())).count();
    state.SetIterationTime(firstSeconds);
    firstTotal += firstSeconds;
    fullTotal += fullSeconds;
  }
  if (fullTotal > 0) {
    state.counters["full_ms"] = benchmark::Counter(fullTotal * 1000 / state.iterations());
    state.counters["first_over_full"] = firstTotal / fullTotal;
  }
  state.SetLabel(std::to_string(jpeg.size() >> 10) + " KiB");
  engine.GetServices().http.reset();
  server.Stop();
}

BENCHMARK_CAPTURE(BM_FirstPictureOnTheWall, jpeg_24MP_before, Content::NoisyCamera, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPictureOnTheWall, jpeg_24MP, Content::NoisyCamera, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPictureOnTheWall, smooth_jpeg_24MP_before, Content::SmoothCamera, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstPictureOnTheWall, smooth_jpeg_24MP, Content::SmoothCamera, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
