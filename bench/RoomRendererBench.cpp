#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/scene/Engine.h"
#include "platform/services/ScreenRenderer.h"
#include "platform/ui/Widgets.h"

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

// The whole picture drawn afresh, as a screenshot is; "sofa" 0 takes the sofa out of the room.
// Measured when the sofa came (medians, load average 6.4-7.8): 11.3-14.5 ms at 540 x 960 and
// 24.0-24.3 ms at 1080 x 1920 with it, 10.7-11.3 and 21.2-22.2 ms without; 13.9 and 29.8 ms with
// its edges smoothed; the camera at 2.5 m from the wall before it, 14.9 and 40.3 ms. A drag
// draws the room once, not every frame.
void BM_DrawScreen(benchmark::State& state) {
  Frame frame;
  frame.snapshot.screenSize = {static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
  if (state.range(2) == 0) frame.room->furniture.clear();
  Desktop::ArgbImage image;
  for (auto _ : state) Desktop::DrawRoomView(*frame.room, frame.snapshot, image);
}
BENCHMARK(BM_DrawScreen)
    ->ArgNames({"w", "h", "sofa"})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 1})
    ->Args({540, 960, 0})
    ->Args({1080, 1920, 0})
    ->Unit(benchmark::kMillisecond);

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

// The AR view as the window shows it once an artwork has loaded: the default room, a 0.7 m
// artwork, the top bar, the info panel with its five lines, and three round buttons.
struct ArView {
  ArView() {
    engine.Catalogue().Add("AR", [](Scene& scene) {
      auto& canvas = scene.CreateRoot("Canvas");
      canvas.AddComponent<Canvas>();
      auto panel = [&](const char* name, Rect rect) -> Object& {
        auto& o = canvas.AddChild(name);
        o.AddComponent<Rectangle>().screenRect = rect;
        return o;
      };
      auto button = [&](const char* name, Rect rect, const char* label) {
        auto& o = canvas.AddChild(name);
        o.AddComponent<Button>().screenRect = rect;
        o.AddChild("Label").AddComponent<Text>().text = label;
      };
      auto& bar = panel("TopBar", {0, 1780, 1080, 140});
      auto& back = bar.AddChild("Back");
      back.AddComponent<Button>().screenRect = Rect{20, 1795, 220, 110};
      back.AddChild("Label").AddComponent<Text>().text = "\u2039 Back";
      auto& info = panel("InfoPanel", {40, 260, 1000, 440});
      for (const char* line : {"Article ID: TVH-1201", "Zomer aan de Dijk", "Size: 70 cm x 100 cm",
                               "Een zon die laag boven de dijk hangt, een strook gras en het water dat het licht "
                               "terugkaatst.",
                               "Price: \u20ac 245"})
        info.AddChild("Line").AddComponent<Text>().text = line;
      button("InfoButton", {40, 40, 180, 180}, "i");
      button("ScreenshotButton", {440, 40, 200, 200}, "Photo");
      button("Favourite", {860, 40, 180, 180}, "\u2661");
    });
    engine.LoadScene("AR");
    engine.Step();
    const Vector3 at{0, 1.6f, 2.5f};
    auto corner = [&](float x, float y) { return at + Vector3{x * 0.7f, y * 0.5f, 0}; };
    snapshot = {
        room->CameraPose(),
        room->VerticalFieldOfView(),
        room->ScreenSize(),
        {{{corner(0.5f, 0.5f), corner(-0.5f, 0.5f), corner(-0.5f, -0.5f), corner(0.5f, -0.5f)}, Picture(1400, 2000)}}};
  }
  Engine engine;
  std::shared_ptr<Desktop::SimulatedRoom> room = Desktop::SimulatedRoom::Default();
  SceneSnapshot snapshot;
  Desktop::RoomView view;
  Desktop::UiPainter painter;
  Desktop::ArgbImage image;

  void Frame(float dx, int width, int height) {
    auto moved = snapshot;
    moved.screenSize = {static_cast<float>(width), static_cast<float>(height)};
    for (auto& c : moved.pictures[0].corners) c.x += dx;
    view.Draw(*room, moved, image);
    painter.Paint(*engine.CurrentScene(), room->ScreenSize(), image);
  }
};

// One frame of the window while the visitor drags the artwork: the room, the artwork moved on,
// the overlays over them. "worst_ms" is the slowest frame seen; the first frame (which draws
// the room behind the pictures and shrinks their textures) is timed by itself as "first_ms".
void BM_WindowDragFrame(benchmark::State& state) {
  ArView view;
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const auto first = std::chrono::steady_clock::now();
  view.Frame(0, width, height);
  const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - first).count();
  double worst = 0;
  int step = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    view.Frame(0.002f * static_cast<float>(step++ % 400 - 200), width, height);
    worst =
        std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_ms"] = worst;
  state.counters["first_ms"] = firstMs;
}
BENCHMARK(BM_WindowDragFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

}  // namespace
