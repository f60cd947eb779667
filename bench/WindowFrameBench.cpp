// The whole window frame while the visitor drags the artwork, as a person's drag gives it: the app
// in its real window, the demo artwork placed, xdotool holding the mouse button down on it and
// moving it to and fro. A frame is timed from the start of the toolkit's frame in which the
// pointer moved (its events flushed, then its render of the frame before) to the app's new frame
// handed to the toolkit (the engine's step: input, the room, the UI, the hand-over).
//
// Its floor, pelmora_frame_floor, is a GTK window of the same size that hands over a new frame
// each frame of the same drag and draws nothing, timed the same way. The two take turns, a drag
// each, so a change in the machine's load moves both. The first frame of each drag is left out on
// both sides: the floor's is its window's first, the app's repaints the whole screen as the
// finger comes down. Counters: the median and 99th percentile
// of each side in milliseconds, the app's median over the floor's, and the load average.
//
// Needs a display at least as large as the window: xvfb-run -a -s "-screen 0 1200x2000x24".
// PELMORA_BENCH_FRAME_ROUNDS sets the number of turns (default 4).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/WindowScenes.h"
#include "platform/desktop/gtk/AppWindow.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

using namespace Pelmora;
using Clock = std::chrono::steady_clock;

// Starts `args` as a child process; its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const char* out = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) != 0;
}

// xdotool's drag over the window titled `title`: the button held down in its middle, then the
// pointer moved to and fro by an eighth of its width, a step each 4 ms, for `steps` steps.
std::vector<std::string> Drag(const std::string& title, int width, int height, int steps) {
  std::vector<std::string> args{"xdotool", "search", "--sync", "--name", "^" + title + "$"};
  const int x = width / 2, y = height / 2;
  auto move = [&](int to) {
    for (const std::string& a : {std::string("mousemove"), std::string("--window"), std::string("%1"),
                                 std::to_string(to), std::to_string(y), std::string("sleep"), std::string("0.004")})
      args.push_back(a);
  };
  move(x);
  args.insert(args.end(), {"sleep", "0.3", "mousedown", "1"});
  for (int i = 1; i <= steps; ++i) {
    const double phase = std::fmod(i / 120.0, 1.0);  // a triangle: there and back in 120 steps
    move(x + static_cast<int>(std::lround((phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase) * width / 8)));
  }
  args.insert(args.end(), {"mouseup", "1"});
  return args;
}

constexpr int kSteps = 600;

// One drag over the floor program; its frame times.
std::vector<double> FloorRun(int width, int height) {
  const std::string out = std::filesystem::temp_directory_path() / ("pelmora-frame-floor-" + std::to_string(getpid()));
  const std::string title = "Pelmora floor";
  const pid_t floor = Spawn({PELMORA_FRAME_FLOOR, std::to_string(width), std::to_string(height), title}, out.c_str());
  const pid_t drag = Spawn(Drag(title, width, height, kSteps));
  if (floor < 0 || drag < 0) return {};
  waitpid(drag, nullptr, 0);
  waitpid(floor, nullptr, 0);
  std::vector<double> frames;
  std::ifstream in(out);
  for (double ms; in >> ms;) frames.push_back(ms);
  std::filesystem::remove(out);
  if (!frames.empty()) frames.erase(frames.begin());
  return frames;
}

// One drag over the app's window; its frame times.
std::vector<double> AppRun(Platform::Engine& engine, const Platform::Desktop::AppWindow& window, int width, int height,
                           GdkFrameClock* clock) {
  // The first frame of the toolkit begun since the app last handed one over.
  std::optional<Clock::time_point> frameStart;
  const gulong flushed =
      g_signal_connect_swapped(clock, "flush-events", G_CALLBACK(+[](std::optional<Clock::time_point>* start) {
                                 if (!*start) *start = Clock::now();
                               }),
                               &frameStart);
  std::vector<double> frames;
  std::uint64_t painted = window.FramesPainted();
  const pid_t drag = Spawn(Drag("Pelmora", width, height, kSteps));
  if (drag >= 0)
    Host::Run(
        engine, [&] { return Exited(drag); }, Host::Pacing::RealTime, 60,
        [&](const Host::FrameTime&) {
          // A frame like the last is not handed over: only frames of the drag count.
          if (window.FramesPainted() == painted || !frameStart) return;
          painted = window.FramesPainted();
          frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - *frameStart).count());
          frameStart.reset();
        });
  g_signal_handler_disconnect(clock, flushed);
  if (!frames.empty()) frames.erase(frames.begin());
  return frames;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

void BM_WindowFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Testing::TempFolder data;
  auto host = Bench::AppInAWindow(data.Path());
  if (!host) {
    state.SkipWithError("needs a display");
    return;
  }
  GListModel* windows = gtk_window_get_toplevels();
  GtkWindow* toplevel =
      g_list_model_get_n_items(windows) == 1 ? GTK_WINDOW(g_list_model_get_item(windows, 0)) : nullptr;
  if (!toplevel || !Bench::PlaceTheDemoArtwork(*host)) {
    state.SkipWithError("the artwork was not placed");
    return;
  }
  g_object_unref(toplevel);
  gtk_window_set_default_size(toplevel, width, height);
  Platform::Engine& engine = host->GetEngine();
  Host::Run(
      engine, [] { return false; }, Host::Pacing::RealTime, 0.5);
  const Platform::Desktop::AppWindow& window = *host->Window();
  if (window.Frame().width != width || window.Frame().height != height) {
    state.SkipWithError("the display is smaller than the window (xvfb-run -a -s \"-screen 0 1200x2000x24\")");
    return;
  }
  const char* set = std::getenv("PELMORA_BENCH_FRAME_ROUNDS");
  const int rounds = set ? std::max(1, std::atoi(set)) : 4;
  std::vector<double> app, floor;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      const auto f = FloorRun(width, height);
      floor.insert(floor.end(), f.begin(), f.end());
      const auto a = AppRun(engine, window, width, height, gtk_widget_get_frame_clock(GTK_WIDGET(toplevel)));
      app.insert(app.end(), a.begin(), a.end());
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (app.empty() || floor.empty()) {
    state.SkipWithError("no frames were timed (is xdotool installed?)");
    return;
  }
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["app_median_ms"] = Percentile(app, 0.5);
  state.counters["app_p99_ms"] = Percentile(app, 0.99);
  state.counters["floor_median_ms"] = Percentile(floor, 0.5);
  state.counters["floor_p99_ms"] = Percentile(floor, 0.99);
  state.counters["app_over_floor"] = Percentile(app, 0.5) / Percentile(floor, 0.5);
  state.counters["app_frames"] = static_cast<double>(app.size());
  state.counters["floor_frames"] = static_cast<double>(floor.size());
  state.counters["load_average"] = load[0];
}
BENCHMARK(BM_WindowFrame)
    ->ArgNames({"w", "h"})
    ->Args({540, 960})
    ->Args({1080, 1920})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
