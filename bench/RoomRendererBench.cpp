#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/RoomView.h"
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
// Measured before the window came (a ray cast a pixel against every plane): 25.5 ms at 540 x 960
// and 106-123 ms at 1080 x 1920 with the photo, 12.7 ms at 540 x 960 without.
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

// The whole picture drawn afresh, as a screenshot is.
void BM_DrawScreen(benchmark::State& state) {
  Frame frame;
  frame.snapshot.screenSize = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
  Desktop::ArgbImage image;
  for (auto _ : state) Desktop::DrawRoomView(*frame.room, frame.snapshot, image);
}
BENCHMARK(BM_DrawScreen)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

// A frame of a drag as the window draws it: the same view, the artwork a little further on.
// "worst_ms" is the slowest frame seen.
void BM_DragFrame(benchmark::State& state) {
  Frame frame;
  if (state.range(2) == 0) frame.room->photo.reset();
  frame.snapshot.screenSize = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
  Desktop::RoomView view;
  Desktop::ArgbImage image;
  view.Draw(*frame.room, frame.snapshot, image);
  double worst = 0;
  int step = 0;
  for (auto _ : state) {
    const float dx = 0.002f * static_cast<float>(step++ % 400 - 200);
    auto moved = frame.snapshot;
    for (auto& corner : moved.pictures[0].corners) corner.x += dx;
    const auto start = std::chrono::steady_clock::now();
    view.Draw(*frame.room, moved, image);
    worst =
        std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_DragFrame)
    ->ArgNames({"w", "h", "photo"})
    ->Args({540, 960, 0})
    ->Args({1080, 1920, 0})
    ->Args({540, 960, 1})
    ->Unit(benchmark::kMillisecond);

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
