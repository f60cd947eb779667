// The favourites store on a real SQLite file with 10, 1,000 and 10,000 entries stored: the
// first read of a run, whole, and adding or removing one, the time the call takes on the
// calling (main) thread, which is what a frame pays. Then the favourites screen of the app over
// such a store, its pictures from a loopback server: how soon its first rows show, each frame
// while the wheel scrolls it from top to bottom (drawn as the window draws it), and the peak
// memory of that against the same screen with nothing stored.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/BenchPictures.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/Favourites.h"
#include "favourites/FavouritesList.h"
#include "host/DesktopHost.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/desktop/sqlite/BackgroundStore.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempFolder.h"

namespace Pelmora::Bench {
namespace {

using Platform::Desktop::SqliteStore;

ContentPtr Artwork(int n, const std::string& picture = "") {
  auto content = std::make_shared<Content>();
  content->id = std::to_string(1000 + n);
  content->variationID = std::to_string(50000 + n);
  content->articleCode = "TVH-" + std::to_string(1000 + n);
  content->src = picture.empty()
                     ? "https://shop.example/wp-content/uploads/2026/12/artwork-" + std::to_string(n) + ".jpg"
                     : picture;
  content->webPage = "https://shop.example/product/artwork-" + std::to_string(n) + "/?attribute_pa_maat=70x100";
  content->title = "Artwork number " + std::to_string(n);
  content->description =
      "A warm afternoon above the water, in bands of orange and sky blue; printed on 310 g cotton "
      "paper, numbered edition of 50.";
  content->dimensions = {0.7f, 1.0f, 0.0f};
  content->price = 245.5f;
  return content;
}

// A store folder holding `count` favourites, left as a run of the app leaves it.
class StoredFavourites {
 public:
  // The n-th favourite's picture is `picture(n)`, or an address of its own on no server.
  explicit StoredFavourites(int count, const std::function<std::string(int)>& picture = {}) {
    auto make = [&](int n) { return Artwork(n, picture ? picture(n) : ""); };
    // Built in memory and written once: a write per add would take minutes for 10,000.
    Favourites::ResetProcessState();
    Favourites::init();
    for (int i = 0; i + 1 < count; ++i) Favourites::AddFavourite(make(i));
    Favourites::SetStore(std::shared_ptr<SqliteStore>(SqliteStore::Open(folder_.Path())));
    if (count > 0) Favourites::AddFavourite(make(count - 1));
    Restart();
  }
  const std::filesystem::path& Path() const { return folder_.Path(); }
  ~StoredFavourites() { Favourites::ResetProcessState(); }

  // A fresh run as the app starts one: nothing in memory, the store opened anew with its
  // writing thread, the list read ahead.
  void Restart(bool readAhead = true) {
    Favourites::ResetProcessState();
    Favourites::SetStore(Platform::Desktop::BackgroundStore::Wrap(SqliteStore::Open(folder_.Path())));
    if (readAhead) Favourites::Preload();
  }

 private:
  Testing::TempFolder folder_;
};

// A store of `count`, made once a size: making 10,000 takes seconds, and Google Benchmark runs a
// benchmark several times as it finds its iteration count and for each repetition. Each use
// begins as a fresh run; an add or a remove is undone within its iteration, so the stored list
// stays as made.
StoredFavourites& Stored(int count) {
  static std::map<int, std::unique_ptr<StoredFavourites>> made;
  auto& stored = made[count];
  if (stored)
    stored->Restart();
  else
    stored = std::make_unique<StoredFavourites>(count);
  return *stored;
}

void BM_FavouritesLoad(benchmark::State& state) {
  StoredFavourites& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    stored.Restart(false);
    state.ResumeTiming();
    Favourites::Preload();
    benchmark::DoNotOptimize(Favourites::GetFavourites().size());
  }
}

void BM_FavouritesAdd(benchmark::State& state) {
  Stored(static_cast<int>(state.range(0)));
  Favourites::init();
  const ContentPtr extra = Artwork(-1);
  for (auto _ : state) {
    Favourites::AddFavourite(extra);
    state.PauseTiming();
    Favourites::RemoveFavourite(*extra);
    state.ResumeTiming();
  }
}

void BM_FavouritesRemove(benchmark::State& state) {
  Stored(static_cast<int>(state.range(0)));
  Favourites::init();
  const ContentPtr extra = Artwork(-1);
  for (auto _ : state) {
    state.PauseTiming();
    Favourites::AddFavourite(extra);
    state.ResumeTiming();
    Favourites::RemoveFavourite(*extra);
  }
}

// The process's peak resident memory since the last reset, in MiB (Linux keeps it per process
// and lets it be reset, so one program can measure one screen after another).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Pictures for the screen: a 2-megapixel camera JPEG under any address of /pictures/, on the
// port given (the stored favourites name it before the server runs).
class PictureServer {
 public:
  explicit PictureServer(int port) : jpeg_(CameraJpeg({1600, 1200, "2MP"})) {
    server_.Get(R"(/pictures/.*)", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(std::string(jpeg_.begin(), jpeg_.end()), "image/jpeg");
    });
    server_.set_tcp_nodelay(true);
    if (!server_.bind_to_port("127.0.0.1", port)) throw std::runtime_error("the picture port is taken");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::atomic<int> requests{0};

 private:
  std::vector<std::uint8_t> jpeg_;
  httplib::Server server_;
  std::thread thread_;
};

// A loopback port free now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Runs `work` in a child process of its own and gives what it returned: a process's peak
// memory is its own, so each screen is measured from the same start, unmixed with the store's
// making or another screen.
template <class T>
T InChild(const std::function<T()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    T result{};
    try {
      result = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
    const bool written = write(fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  T result{};
  const bool read = ::read(fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the measuring child failed");
  return result;
}

struct ScreenFigures {
  double firstRowsMs = 0, previewsMs = 0, frameMedianMs = 0, frameP99Ms = 0, frameWorstMs = 0, peakMiB = 0;
  std::size_t frames = 0, previewRequests = 0, rowObjects = 0;
  int served = 0;
};

// The favourites screen of an app started over `stored`, reached as a tap on the start screen's
// tile reaches it, then scrolled by the wheel `step` points a frame to its end; each frame is
// drawn at 540 x 960 as the window draws it. Frames run as fast as they go.
ScreenFigures FavouritesScreen(const std::filesystem::path& dataDir, int port, float step) {
  ResetPeakMemory();
  const double atStart = PeakMemoryMiB();
  PictureServer pictures(port);
  // A cache folder of the run's own, empty: the pictures are fetched, not read from disk.
  const Testing::TempFolder cache;
  setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
  Host::HostOptions options;
  options.dataDir = dataDir;
  options.shop = "http://127.0.0.1:" + std::to_string(port);
  options.logLevel = Platform::LogLevel::Error;
  auto host = Host::DesktopHost::Start(options);
  if (!host) throw std::runtime_error(host.error());
  Platform::Engine& engine = (*host)->GetEngine();
  const ScreenSettings& settings = (*host)->Config().settings;
  engine.LoadScene(settings.startScene);
  engine.RunUntil([&] { return engine.SceneSettled(); }, 100);
  const Platform::Vector2 screen = (*host)->Room().ScreenSize();
  Platform::Desktop::UiPainter painter;
  Platform::Desktop::ArgbImage image;
  image.Resize(540, 960);
  auto frame = [&] {
    engine.Step();
    std::fill(image.pixels.begin(), image.pixels.end(), 0xfff3f1ecu);
    painter.Paint(*engine.CurrentScene(), screen, image);
  };
  auto list = [&] { return engine.CurrentScene()->FindComponent<FavouritesList>(); };
  auto previewsShown = [&] {
    for (const auto& row : list()->Rows())
      if (!static_cast<FavouriteListItem&>(*row).Preview()) return false;
    return true;
  };

  ScreenFigures figures;
  const auto opened = std::chrono::steady_clock::now();
  engine.LoadScene(settings.favouritesScene);
  do frame();
  while (!list() || !engine.SceneSettled());
  figures.firstRowsMs = Milliseconds(std::chrono::steady_clock::now() - opened);
  while (!previewsShown() && std::chrono::steady_clock::now() - opened < std::chrono::seconds(10)) frame();
  figures.previewsMs = Milliseconds(std::chrono::steady_clock::now() - opened);

  // Scrolled to the end, and a few frames more where there is nothing to scroll.
  std::vector<double> times;
  const auto& view = *list()->viewport;
  for (int still = 0; still < 30;) {
    if (list()->ScrollOffset() >= list()->MaxScroll()) ++still;
    engine.GetInput().QueueScroll({view.x + view.width / 2, view.y + view.height / 2}, step);
    const auto start = std::chrono::steady_clock::now();
    frame();
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  figures.peakMiB = PeakMemoryMiB() - atStart;
  std::sort(times.begin(), times.end());
  figures.frames = times.size();
  figures.frameMedianMs = times[times.size() / 2];
  figures.frameP99Ms = times[times.size() * 99 / 100];
  figures.frameWorstMs = times.back();
  figures.previewRequests = list()->Previews()->RequestsStarted();
  figures.rowObjects = list()->GetObject().Children().size();
  figures.served = pictures.requests;
  return figures;
}

// Arg 0: every favourite shows the same picture (as in the fault: 3,982 requests for one);
// arg 1: each its own address. Each screen runs in a process of its own; "peak_MiB" is what its
// peak grew by from the process's start, and "peak_over_empty_MiB" that against the same
// screen, as far scrolled, with none stored; the "empty_" figures are that screen's own. The
// favourites stored are PELMORA_BENCH_FAVOURITES (default 10,000; fewer for a short round).
void BM_FavouritesScreen(benchmark::State& state) {
  const bool distinct = state.range(0) != 0;
  const char* set = std::getenv("PELMORA_BENCH_FAVOURITES");
  const int count = set ? std::max(1, std::atoi(set)) : 10000;
  const int port = FreePort();
  const Testing::TempFolder none, stored;
  ScreenFigures empty, full;
  for (auto _ : state) {
    InChild<int>([&] {
      StoredFavourites favourites(count, [&](int n) {
        return "http://127.0.0.1:" + std::to_string(port) + "/pictures/" +
               (distinct ? std::to_string(n) : std::string("one")) + ".jpg";
      });
      Favourites::ResetProcessState();  // the store closed, so its file is whole
      std::filesystem::copy(favourites.Path(), stored.Path(), std::filesystem::copy_options::recursive);
      std::filesystem::remove_all(favourites.Path());  // the child ends without destructors
      return 0;
    });
    empty = InChild<ScreenFigures>([&] { return FavouritesScreen(none.Path(), port, 600); });
    full = InChild<ScreenFigures>([&] { return FavouritesScreen(stored.Path(), port, 600); });
  }
  state.counters["first_rows_ms"] = full.firstRowsMs;
  state.counters["previews_shown_ms"] = full.previewsMs;
  state.counters["frame_median_ms"] = full.frameMedianMs;
  state.counters["frame_p99_ms"] = full.frameP99Ms;
  state.counters["frame_worst_ms"] = full.frameWorstMs;
  state.counters["frames"] = static_cast<double>(full.frames);
  state.counters["stored"] = count;
  state.counters["empty_first_rows_ms"] = empty.firstRowsMs;
  state.counters["empty_frame_median_ms"] = empty.frameMedianMs;
  state.counters["empty_frame_p99_ms"] = empty.frameP99Ms;
  state.counters["empty_frame_worst_ms"] = empty.frameWorstMs;
  state.counters["peak_MiB"] = full.peakMiB;
  state.counters["peak_empty_MiB"] = empty.peakMiB;
  state.counters["peak_over_empty_MiB"] = full.peakMiB - empty.peakMiB;
  state.counters["preview_requests"] = static_cast<double>(full.previewRequests);
  state.counters["requests_served"] = full.served;
  state.counters["row_objects"] = static_cast<double>(full.rowObjects);
}
BENCHMARK(BM_FavouritesScreen)
    ->ArgName("distinct_pictures")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FavouritesLoad)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavouritesAdd)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavouritesRemove)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
