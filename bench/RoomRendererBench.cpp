#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/ScreenRenderer.h"

namespace {

using namespace Pelmora::Platform;
using Desktop::RoomRenderer;
using Desktop::SimulatedRoom;

std::shared_ptr<const Texture> Picture(int width, int height) {
  auto texture = std::make_shared<Texture>();
  texture->width = width;
  texture->height = height;
  texture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < texture->rgba.size(); ++i) texture->rgba[i] = static_cast<std::uint8_t>(i * 7 % 251);
  return texture;
}

// The default room with a wall photo and one 0.7 m artwork at the centre of the screen.
struct Frame {
  Frame() {
    room->HangPhoto(Picture(2048, 1536), 2.4f);
    const Vector3 at{0, 1.6f, 2.5f};
    const Quaternion facing = Quaternion::LookRotation({0, 0, -1});
    auto corner = [&](float x, float y) { return at + facing * Vector3{x * 0.7f, y * 0.525f, 0}; };
    snapshot = {
        room->CameraPose(),
        room->VerticalFieldOfView(),
        room->ScreenSize(),
        {{{corner(0.5f, 0.5f), corner(-0.5f, 0.5f), corner(-0.5f, -0.5f), corner(0.5f, -0.5f)}, Picture(1600, 1200)}}};
  }
  std::shared_ptr<SimulatedRoom> room = SimulatedRoom::Default();
  SceneSnapshot snapshot;
};

void BM_DrawScreen1080x1920(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) benchmark::DoNotOptimize(RoomRenderer::Draw(*frame.room, frame.snapshot));
}
BENCHMARK(BM_DrawScreen1080x1920)->Unit(benchmark::kMillisecond);

void BM_WritePng1080x1920(benchmark::State& state) {
  Frame frame;
  const auto image = RoomRenderer::Draw(*frame.room, frame.snapshot);
  const auto path = std::filesystem::temp_directory_path() / "pelmora-bench-screen.png";
  for (auto _ : state) benchmark::DoNotOptimize(RoomRenderer::WritePng(image, path));
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace
