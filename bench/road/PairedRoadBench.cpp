// `pelmora open` against its floor, both as processes: each pair runs the two one after the
// other, in turns of which goes first, so a swing in the machine's load moves both sides of a
// pair. Three roads on the generated shop's 24-megapixel JPEG:
//   - cold: an empty HTTP cache, every answer fresh;
//   - warm: the cache of an earlier open, every answer revalidated ("not modified");
//   - offline: the same cache, the shop gone.
// The floor (pelmora_road_floor) does the same requests on a bare libcurl handle and one decode
// at the shown size. Wall and CPU time (the child's, with its helpers') of each, and the ratio of
// each pair, medians over the pairs with their quartiles and the load average beside them.
// Prints one line a figure, "NAME VALUE UNIT", and writes the same as JSON to --out FILE.
// --serve starts the generated shop alone and prints the command of one open.
#include <curl/curl.h>

#include <cstdlib>
#include <iostream>

#include "bench/road/RoadSupport.h"
#include "tests/support/TempFolder.h"

namespace Pelmora::Bench {
namespace {

struct Options {
  std::string pelmora = PELMORA_BINARY;
  std::string floor = PELMORA_ROAD_FLOOR;
  std::string out;
  int pairs = 25;
  bool serve = false;
};

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

struct Side {
  std::vector<double> wall, cpu;
};

struct Road {
  explicit Road(const char* name) : name(name) {}
  const char* name;
  Side app, floor;
  std::vector<double> wallRatio, cpuRatio;
  double loadBefore = 0, loadAfter = 0;
};

void Report(Figures& figures, const Road& road) {
  const nlohmann::json load{{"load_before", road.loadBefore}, {"load_after", road.loadAfter}};
  auto add = [&](const std::string& what, const std::vector<double>& values, const char* unit) {
    nlohmann::json more = load;
    more["p25"] = Percentile(values, 0.25);
    more["p75"] = Percentile(values, 0.75);
    more["runs"] = values.size();
    figures.Add(std::string("road_") + road.name + "_" + what, Median(values), unit, more);
  };
  add("wall", road.app.wall, "ms");
  add("floor_wall", road.floor.wall, "ms");
  add("wall_over_floor", road.wallRatio, "x");
  add("cpu", road.app.cpu, "ms");
  add("floor_cpu", road.floor.cpu, "ms");
  add("cpu_over_floor", road.cpuRatio, "x");
}

int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      options.out = argv[++i];
    else if (arg == "--pelmora" && i + 1 < argc)
      options.pelmora = argv[++i];
    else if (arg == "--floor" && i + 1 < argc)
      options.floor = argv[++i];
    else if (arg == "--pairs" && i + 1 < argc)
      options.pairs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--quick")
      options.pairs = 2;
    else if (arg == "--serve")
      options.serve = true;
    else {
      std::cerr << "usage: pelmora_road_pairs [--out FILE] [--pelmora BINARY] [--floor BINARY] [--pairs N] [--quick] "
                   "[--serve]\n";
      return 2;
    }
  }

  Launcher launcher;  // first, while this process is small
  Testing::TempFolder folder;
  std::cerr << "Generating the shop's pictures...\n";
  Demo::DemoShopOptions shopOptions;
  shopOptions.catalogue = MakeShop(folder.Path() / "shop");
  Demo::DemoShop shop(shopOptions);
  if (!shop.Start()) {
    std::cerr << "pelmora_road_pairs: the shop did not start: " << shop.Error() << "\n";
    return 1;
  }
  const std::string base = shop.BaseUrl();
  const Demo::DemoShopAccount account = shop.Account();
  if (options.serve) {
    // For looking at one open by hand (a profiler, strace): the shop stays until stdin closes.
    // The account is the generated catalogue's (MakeShop), given as the app takes it.
    std::cout << "PELMORA_SHOP_USER=... PELMORA_SHOP_PASSWORD=... " << options.pelmora << " open '"
              << LinkFor(kJpegArtwork) << "' --shop " << base << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  }
  const std::filesystem::path data = folder.Path() / "data", kept = folder.Path() / "kept";
  const std::filesystem::path cache = folder.Path() / "cache", fresh = folder.Path() / "fresh";
  const Artwork& artwork = kJpegArtwork;

  auto floor = [&](const std::filesystem::path& keptFolder) {
    return launcher.Run({options.floor, base, std::to_string(artwork.id), artwork.picture, keptFolder.string()},
                        ChildEnvironment(account, folder.Path() / "cache-floor"));
  };
  auto pairs = [&](Road& road, bool cold) {
    road.loadBefore = LoadAverage();
    for (int pair = 0; pair < options.pairs; ++pair) {
      ChildRun app, bare;
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (pair % 2 == 0)) {
          if (cold) std::filesystem::remove_all(fresh);
          bare = floor(cold ? fresh : kept);
        } else {
          app = Open(launcher, options.pelmora, base, account, artwork, data, cold ? std::filesystem::path() : cache);
        }
      }
      if (!app.ok || !bare.ok) {
        std::cerr << "pelmora_road_pairs: the " << road.name << " road failed (" << (app.ok ? "floor" : "pelmora")
                  << ")\n";
        return false;
      }
      road.app.wall.push_back(app.wallMs);
      road.app.cpu.push_back(app.cpuMs);
      road.floor.wall.push_back(bare.wallMs);
      road.floor.cpu.push_back(bare.cpuMs);
      road.wallRatio.push_back(app.wallMs / bare.wallMs);
      road.cpuRatio.push_back(app.cpuMs / bare.cpuMs);
    }
    road.loadAfter = LoadAverage();
    return true;
  };

  Figures figures;
  Road cold("cold"), warm("warm"), offline("offline");
  std::cerr << "Cold opens...\n";
  if (!pairs(cold, true)) return 1;
  // Both sides keep what one open brought; every later open revalidates it.
  std::filesystem::remove_all(cache);
  if (!Open(launcher, options.pelmora, base, account, artwork, data, cache).ok || !floor(kept).ok) {
    std::cerr << "pelmora_road_pairs: the first open failed\n";
    return 1;
  }
  std::cerr << "Warm opens...\n";
  if (!pairs(warm, false)) return 1;
  shop.Stop();
  std::cerr << "Offline opens...\n";
  if (!pairs(offline, false)) return 1;
  for (const Road* road : {&cold, &warm, &offline}) Report(figures, *road);
  figures.Write(options.out);
  return 0;
}

}  // namespace
}  // namespace Pelmora::Bench

int main(int argc, char** argv) { return Pelmora::Bench::Main(argc, argv); }
