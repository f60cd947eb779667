// Six artworks of 24 MP pictures on one wall: the memory they take, and a frame of the window
// while one of them is dragged, through the real content scene, loaders, network layer and
// frame loop against a loopback shop.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/screens/Screens.h"
#include "ar/ARController.h"
#include "bench/support/BenchPictures.h"
#include "platform/desktop/BackgroundWorker.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/scene/Engine.h"
#include "platform/services/ScreenshotCapturer.h"
#include "tests/support/Loopback.h"

namespace Pelmora::Bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kArtworks = 6;
constexpr double kMiB = 1024.0 * 1024.0;

// The resident set now, from the kernel's page count.
double ResidentMiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMiB;
}

double PeakMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

// A shop of six products, each 20 x 30 cm with a 24 MP camera picture of its own address (the
// same bytes: every artwork still decodes and holds its own texture).
struct WallShop {
  WallShop() {
    const auto jpeg = CameraJpeg(k24MP);
    picture.assign(jpeg.begin(), jpeg.end());
    server.server.Get(
        R"(/wp-json/wc/v3/products/(\d+)/variations)",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("[]", "application/json"); });
    server.server.Get(R"(/wp-json/wc/v3/products/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string id = req.matches[1];
      res.set_content(R"j({"id": )j" + id + R"j(, "name": "Werk )j" + id +
                          R"j(", "price": "100", "variations": [], "images": [{"src": ")j" +
                          server.Url("/images/" + id + ".jpg") +
                          R"j("}], "attributes": [{"name": "Hoogte (cm)", "options": ["30"]},
                              {"name": "Breedte (cm)", "options": ["20"]}]})j",
                      "application/json");
    });
    server.server.Get(R"(/images/(\d+)\.jpg)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(picture, "image/jpeg");
    });
    server.Start();
  }
  std::string picture;
  Testing::LoopbackServer server;
};

// The content scene with the first artwork placed in the middle and five more hung beside it.
struct Wall {
  Wall() {
    auto& services = engine.GetServices();
    services.http = std::make_shared<Platform::Desktop::CurlHttpClient>(engine.Queue());
    services.background = std::make_shared<Platform::Desktop::BackgroundWorker>(engine.Queue());
    services.ar = room;
    config.shop = shop.server.Url("");
    config.account = ShopAccount{"bench", "bench"};
    AddAppScenes(engine.Catalogue(), config);
  }
  ~Wall() {
    engine.GetServices().http.reset();
    shop.server.Stop();
  }

  // Frames, as `pelmora` runs them, until `done`; the resident set is sampled after each.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      engine.Step();
      peakSampled = std::max(peakSampled, ResidentMiB());
      engine.Queue().WaitFor(std::chrono::milliseconds(1));
    }
    return true;
  }
  ARController* Ar() { return engine.CurrentScene()->FindComponent<ARController>(); }
  bool Settled() {
    for (const auto& artwork : Ar()->Artworks())
      if (!artwork.display->GetComponent<DynamicContent>() ||
          artwork.display->GetComponent<DynamicContent>()->AwaitsFullPicture())
        return false;
    return !Ar()->Loading() && !Ar()->AddingArtwork();
  }

  bool Hang() {
    ARController::loadID = "1";
    ARController::loadDimensions = {};
    engine.LoadScene(config.settings.contentScene);
    if (!Until([&] { return Ar() && Ar()->GetContent() && Settled(); })) return false;
    engine.GetInput().QueueTouches({{0, {540, 960}, Platform::TouchPhase::Began}});
    engine.Step();
    engine.GetInput().QueueTouches({{0, {540, 960}, Platform::TouchPhase::Ended}});
    engine.Step();
    for (int id = 2; id <= kArtworks; ++id) {
      if (Ar()->AddArtwork(std::to_string(id), std::nullopt, {}) != ARController::Adding::Started) return false;
      if (!Until([&] { return Settled(); })) return false;
    }
    return Ar()->Artworks().size() == kArtworks;
  }

  WallShop shop;
  Platform::Engine engine;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room = Platform::Desktop::SimulatedRoom::Default();
  ScreenConfig config;
  double peakSampled = 0;
};

// The resident set that six artworks add, against the budget of six times (one texture + 16 MiB).
void BM_SixArtworksMemory(benchmark::State& state) {
  for (auto _ : state) {
    Wall wall;
    const double before = ResidentMiB();
    wall.peakSampled = before;
    if (!wall.Hang()) {
      state.SkipWithError("the six artworks did not hang");
      return;
    }
    const auto texture = wall.Ar()->dynamicContent->GetTexture();
    const double textureMiB = texture ? static_cast<double>(texture->rgba.size()) / kMiB : 0;
    state.counters["texture_MiB"] = textureMiB;
    state.counters["peak_growth_MiB"] = wall.peakSampled - before;
    state.counters["budget_MiB"] = kArtworks * (textureMiB + 16);
    state.counters["process_peak_MiB"] = PeakMiB();
    state.SetLabel(std::to_string(texture ? texture->width : 0) + "x" + std::to_string(texture ? texture->height : 0) +
                   " textures");
  }
}
BENCHMARK(BM_SixArtworksMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame of the window while the visitor drags the selected one of six: the snapshot of the
// scene, the room with the six pictures, the overlays over them. "worst_ms" is the slowest.
void BM_DragOneOfSixFrame(benchmark::State& state) {
  Wall wall;
  if (!wall.Hang()) {
    state.SkipWithError("the six artworks did not hang");
    return;
  }
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Platform::Object& dragged = wall.Ar()->dynamicContent->GetObject();
  const Platform::Vector3 from = dragged.Position();
  Platform::Desktop::RoomView view;
  Platform::Desktop::UiPainter painter;
  Platform::Desktop::ArgbImage image;
  auto frame = [&](float dx) {
    dragged.SetPosition(from + Platform::Vector3{dx, 0, 0});
    auto snapshot = Platform::SnapshotOf(wall.engine);
    if (!snapshot) return false;
    snapshot->screenSize = {static_cast<float>(width), static_cast<float>(height)};
    view.Draw(*wall.room, *snapshot, image);
    painter.Paint(*wall.engine.CurrentScene(), wall.room->ScreenSize(), image);
    return true;
  };
  if (!frame(0)) {
    state.SkipWithError("no snapshot of the scene");
    return;
  }
  double worst = 0;
  int step = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    frame(0.002f * static_cast<float>(step++ % 200 - 100));
    worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["worst_ms"] = worst;
  state.counters["pictures"] = static_cast<double>(Platform::SnapshotOf(wall.engine)->pictures.size());
}
BENCHMARK(BM_DragOneOfSixFrame)->ArgNames({"w", "h"})->Args({540, 960})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
