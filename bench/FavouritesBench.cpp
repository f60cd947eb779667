// The favourites store on a real SQLite file with 10, 1,000 and 10,000 entries stored: the
// first read of a run, whole, and adding or removing one, the time the call takes on the
// calling (main) thread, which is what a frame pays.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "favourites/Favourites.h"
#include "platform/desktop/sqlite/BackgroundStore.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "tests/support/TempFolder.h"

namespace Pelmora::Bench {
namespace {

using Platform::Desktop::SqliteStore;

ContentPtr Artwork(int n) {
  auto content = std::make_shared<Content>();
  content->id = std::to_string(1000 + n);
  content->variationID = std::to_string(50000 + n);
  content->articleCode = "TVH-" + std::to_string(1000 + n);
  content->src = "https://shop.example/wp-content/uploads/2026/12/artwork-" + std::to_string(n) + ".jpg";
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
  explicit StoredFavourites(int count) {
    // Built in memory and written once: a write per add would take minutes for 10,000.
    Favourites::ResetProcessState();
    Favourites::init();
    for (int i = 0; i + 1 < count; ++i) Favourites::AddFavourite(Artwork(i));
    Favourites::SetStore(std::shared_ptr<SqliteStore>(SqliteStore::Open(folder_.Path())));
    Favourites::AddFavourite(Artwork(count - 1));
    Restart();
  }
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

void BM_FavouritesLoad(benchmark::State& state) {
  StoredFavourites stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    stored.Restart(false);
    state.ResumeTiming();
    Favourites::Preload();
    benchmark::DoNotOptimize(Favourites::GetFavourites().size());
  }
}

void BM_FavouritesAdd(benchmark::State& state) {
  StoredFavourites stored(static_cast<int>(state.range(0)));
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
  StoredFavourites stored(static_cast<int>(state.range(0)));
  Favourites::init();
  const ContentPtr extra = Artwork(-1);
  for (auto _ : state) {
    state.PauseTiming();
    Favourites::AddFavourite(extra);
    state.ResumeTiming();
    Favourites::RemoveFavourite(*extra);
  }
}

BENCHMARK(BM_FavouritesLoad)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavouritesAdd)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FavouritesRemove)->ArgName("stored")->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Pelmora::Bench
