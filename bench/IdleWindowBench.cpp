// What a still screen costs: the app in its window on each scene, nothing touched, paced by the
// window's frame clock as a person's run is. "core_percent" is the process's CPU time (every
// thread, user and system) over the wall time, in percent of one core. Needs a display; the
// seconds each scene sits still come from PELMORA_BENCH_IDLE_SECONDS (default 5). "paints" counts
// the window's repaints meanwhile (the page's included): a still screen makes none.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/Screens.h"
#include "bench/support/WindowScenes.h"
#include "host/DesktopHost.h"
#include "host/FrameLoop.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace Pelmora;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the repaints of every window of the toolkit from now on.
class PaintCount {
 public:
  PaintCount() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
      auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
      if (GdkFrameClock* clock = gtk_widget_get_frame_clock(window))
        handlers_.emplace_back(g_object_ref(clock), g_signal_connect_swapped(clock, "paint", G_CALLBACK(Add), &count_));
      g_object_unref(window);
    }
  }
  ~PaintCount() {
    for (auto [clock, handler] : handlers_) {
      g_signal_handler_disconnect(clock, handler);
      g_object_unref(clock);
    }
  }
  PaintCount(const PaintCount&) = delete;
  PaintCount& operator=(const PaintCount&) = delete;
  int Count() const { return count_; }

 private:
  static void Add(int* count) { ++*count; }
  int count_ = 0;
  std::vector<std::pair<gpointer, gulong>> handlers_;
};

enum class Still { Start, Favourites, ArtworkPlaced, Browser };

void BM_IdleWindow(benchmark::State& state, Still still) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("needs a display");
    return;
  }
  const char* set = std::getenv("PELMORA_BENCH_IDLE_SECONDS");
  const double seconds = set ? std::atof(set) : 5.0;
  Testing::TempFolder data;
  auto host = Bench::AppInAWindow(data.Path());
  if (!host) {
    state.SkipWithError("no window");
    return;
  }
  Platform::Engine& engine = host->GetEngine();
  const ScreenSettings& settings = host->Config().settings;
  const auto shown = [&](const std::string& scene) { return engine.CurrentSceneName() == scene; };
  const auto settle = [&](const std::function<bool()>& done) { Bench::Settle(engine, done); };
  switch (still) {
    case Still::Start:
      engine.LoadScene(settings.startScene);
      settle([&] { return shown(settings.startScene); });
      break;
    case Still::Favourites:
      engine.LoadScene(settings.favouritesScene);
      settle([&] { return shown(settings.favouritesScene); });
      break;
    case Still::ArtworkPlaced:
      Bench::PlaceTheDemoArtwork(*host);
      break;
    case Still::Browser:
      engine.LoadScene(settings.browserScene);
      settle([&] { return shown(settings.browserScene); });
      Host::Run(
          engine, [] { return false; }, Host::Pacing::RealTime, 2);  // the page's first paint
      break;
  }
  for (auto _ : state) {
    const PaintCount paints;
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Host::Run(
        engine, [] { return false; }, Host::Pacing::RealTime, seconds);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["core_percent"] = 100 * (CpuSeconds() - cpu) / wall;
    state.counters["paints"] = paints.Count();
  }
}
BENCHMARK_CAPTURE(BM_IdleWindow, start, Still::Start)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleWindow, favourites, Still::Favourites)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleWindow, artwork_placed, Still::ArtworkPlaced)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_IdleWindow, browser, Still::Browser)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
