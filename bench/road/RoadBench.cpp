// The road of a content link, measured whole against loopback servers with generated data:
//   - every main-thread frame of the road (link, product, a 100-entry variations page whose
//     match is last, a 24-megapixel JPEG, placement, favourite, screenshot) at 60 frames a
//     second in real time, with 10,000 favourites stored;
//   - the content scene's every-frame work with no touch and while dragging;
//   - `pelmora open` as a child process: its wall time against the floor (the same three
//     requests on one bare libcurl handle plus one TurboJPEG decode at the shown size),
//     measured in pairs in the same run, and its peak resident memory against the texture.
// Prints one line a figure, "NAME VALUE UNIT", and writes the same as JSON to --out FILE.
#include <curl/curl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/screens/Screens.h"
#include "bench/road/RoadSupport.h"
#include "bench/support/BenchPictures.h"
#include "demoshop/DemoShop.h"
#include "favourites/Favourites.h"
#include "host/DesktopHost.h"
#include "host/Visitor.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "platform/scene/Engine.h"
#include "platform/ui/Widgets.h"
#include "tests/support/PngFile.h"
#include "tests/support/RawServer.h"
#include "tests/support/TempFolder.h"

namespace Pelmora::Bench {
namespace {

using Platform::Engine;
using Platform::Object;

// Every key comes from n, so two different n never give the same record: n = 7 gives id 500007,
// variation 900007 and article TVH-7.
std::shared_ptr<Content> FavouriteRecord(int n) {
  auto content = std::make_shared<Content>();
  content->id = std::to_string(500000 + n);
  content->variationID = std::to_string(900000 + n);
  content->articleCode = "TVH-" + std::to_string(n);
  content->src = "https://shop.example/wp-content/uploads/artwork-" + std::to_string(n) + ".jpg";
  content->webPage = "https://shop.example/product/artwork-" + std::to_string(n) + "/";
  content->title = "Favourite artwork " + std::to_string(n);
  content->description = "A warm afternoon above the water, in bands of orange and sky blue.";
  content->dimensions = {0.7f, 1.0f, 0.0f};
  content->price = 245;
  return content;
}

// Leaves `count` favourites in the store in `folder`. The process state is reset at both ends, so
// the list starts empty and the walk that follows in this same process begins from what was
// stored, not from a list still in memory. `count` has to be at least 1, as the last record is
// added in any case.
void StoreFavourites(const std::filesystem::path& folder, int count) {
  // Built in memory and written once: a write per add would take minutes for 10,000.
  Favourites::ResetProcessState();
  Favourites::init();
  // Stops one short of `count`: for 10,000 this adds records 0 to 9998 while no store is set.
  for (int i = 0; i + 1 < count; ++i) Favourites::AddFavourite(FavouriteRecord(i));
  // The store has to be set between the loop and the last add. Set before the loop, it would bring
  // back the write for each add; set after the last add, no add would be left to carry the list to
  // it.
  Favourites::SetStore(std::shared_ptr<Platform::Desktop::SqliteStore>(Platform::Desktop::SqliteStore::Open(folder)));
  Favourites::AddFavourite(FavouriteRecord(count - 1));
  Favourites::ResetProcessState();
}

// --- answers larger than the shop's pages ---

constexpr Artwork kLongListArtwork{1301, "small.jpg"};
// The ids 1301 and 1302 are spelled out again as text in the variations routes of LargeAnswers, so
// a change here has to be made there too.
constexpr Artwork kHugePngArtwork{1302, "huge.png"};
// Unpacked to four bytes a pixel this is 400,000,000 bytes, about 381 MiB, which makes a full-size
// decode plain to see in the peak memory.
constexpr PictureSize k100MP{10000, 10000, "100MP"};

// A variations list of `bytes` or more, every entry about 1.5 KB as the shop writes them, whose
// one match for LinkFor() is the last; each variation's picture is `picture`.
std::string LongVariationsList(std::size_t bytes, const std::string& picture) {
  std::string list = "[";
  // The size is looked at before an entry, not within it, so the list runs over `bytes` by part of
  // an entry and stays whole JSON. At 50,000,000 bytes this comes to more than 30,000 entries.
  for (int i = 0; list.size() < bytes; ++i) {
    if (i) list += ",";
    const bool last = list.size() + 2000 >= bytes;
    const std::string n = std::to_string(i);
    list +=
        R"j({"id": )j" + std::to_string(700000 + i) +
        R"j(, "date_created": "2026-11-02T10:15:00", "description": "<p>Giclée op katoenpapier, genummerd.</p>",
      "permalink": "https://shop.example/product/long/?v=)j" +
        n + R"j(", "sku": "TVH-1301-)j" + n +
        R"j(", "price": "245.00", "regular_price": "245.00", "sale_price": "", "on_sale": false, "status": "publish",
      "purchasable": true, "stock_quantity": null, "stock_status": "instock", "weight": "",
      "dimensions": {"length": "", "width": "", "height": ""}, "image": {"id": 77, "src": ")j" +
        picture + R"j("},
      "attributes": [{"id": 3, "name": "Hoogte (cm)", "option": ")j" +
        std::string(last ? "129" : "40") + R"j("}, {"id": 4, "name": "Breedte (cm)", "option": ")j" +
        std::string(last ? "119" : "30") +
        R"j("}], "menu_order": 0, "meta_data": [{"id": 1, "key": "_note", "value": ")j" + std::string(600, 'x') +
        R"j("}], "_links": {"self": [{"href": "https://shop.example/wp-json/wc/v3/products/1301/variations/1"}],
      "up": [{"href": "https://shop.example/wp-json/wc/v3/products/1301"}]}})j";
  }
  return list + "]";
}

// 10000 x 10000, a scan's gradient with a little noise, written row by row.
std::vector<std::uint8_t> HugePng() {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng's output is collected in `out`, so this comes before the header is written, the first
  // call that produces bytes.
  Testing::WritePngInto(png, out);
  png_set_IHDR(png, info, k100MP.width, k100MP.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row is reused for the whole picture: it takes 30,000 bytes, where all the rows together
  // would take 300 MB before packing.
  std::vector<std::uint8_t> row(std::size_t(k100MP.width) * 3);
  // A fixed start value gives the same noise, and so the same picture, on every run.
  std::uint32_t noise = 7;
  for (int y = 0; y < k100MP.height; ++y) {
    for (int x = 0; x < k100MP.width; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which this kind of generator relies on. The next
      // line takes the top bit because the low bits of such a sequence repeat after a few steps;
      // the lowest one merely alternates.
      noise = noise * 1664525u + 1013904223u;
      const int jitter = int(noise >> 31);  // 0 or 1, so the file stays below the body limit
      // The factors leave room for the jitter within a byte. At x = 9999 this is 254 + 1 = 255;
      // the other two channels reach at most 251 + 1 = 252. A larger factor could wrap from white
      // to black.
      row[x * 3] = static_cast<std::uint8_t>(x * 255 / k100MP.width + jitter);
      row[x * 3 + 1] = static_cast<std::uint8_t>(y * 252 / k100MP.height + jitter);
      row[x * 3 + 2] = static_cast<std::uint8_t>((x + y) * 252 / (k100MP.width + k100MP.height) + jitter);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The two products on a raw server of their own, as no shop pages its variations this long.
struct LargeAnswers {
  // Holds the answers for its whole life, so it has to outlive every open that is pointed at it.
  Testing::RawServer server;
  std::size_t listBytes = 0;

  // Builds each body first, then registers the routes, and starts the server last, so no request
  // can come before its answer is in place. The server's address is asked for before Start()
  // because the answers themselves contain it, in the links to the pictures.
  LargeAnswers() {
    const std::string list =
        LongVariationsList(50'000'000, server.Url(std::string("/images/") + kLongListArtwork.picture));
    listBytes = list.size();
    const auto small = CameraJpeg({800, 600, "small"});
    const auto huge = HugePng();
    const std::string api = "/wp-json/wc/v3/products/";
    // Product 1301 names the same small.jpg here as its variations do, so whichever of them the
    // picture is taken from, only the list is large.
    for (const Artwork& a : {kLongListArtwork, kHugePngArtwork}) {
      const std::string id = std::to_string(a.id);
      server.On(api + id, Testing::RawServer::Fixed(200, "application/json",
                                                    R"({"id": )" + id + R"(, "name": "Large )" + id +
                                                        R"(", "price": "100", "permalink": "https://shop.example/p/)" +
                                                        id + R"(", "images": [{"src": ")" +
                                                        server.Url(std::string("/images/") + a.picture) +
                                                        R"("}], "attributes": []})"));
    }
    server.On(api + "1301/variations?per_page=100", Testing::RawServer::Fixed(200, "application/json", list));
    // With no variations, the product's own image is the one picture on offer for 1302: the huge
    // PNG.
    server.On(api + "1302/variations?per_page=100", Testing::RawServer::Fixed(200, "application/json", "[]"));
    server.On("/images/small.jpg",
              Testing::RawServer::Fixed(200, "image/jpeg", std::string(small.begin(), small.end())));
    server.On("/images/huge.png", Testing::RawServer::Fixed(200, "image/png", std::string(huge.begin(), huge.end())));
    server.Start();
  }
};

// --- the floor: what the road cannot do with less ---

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  // libcurl hands over the body in pieces, so each is appended. The return value has to be the
  // full number of bytes received; any other number makes libcurl stop the transfer with a write
  // error.
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One handle serves all three requests, so the options set once hold for each and libcurl can keep
// its connection to the shop open between them. The time of this whole function, with the handle's
// set-up and clean-up, is what Main counts as the floor. Returns false if a request or the decode
// fails.
bool Floor(const std::string& shop, const Demo::DemoShopAccount& account, const Artwork& artwork) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  // libcurl keeps only the pointer, so `body` has to live until the last request is done.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
  curl_easy_setopt(curl, CURLOPT_USERNAME, account.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, account.password.c_str());
  const std::string id = std::to_string(artwork.id);
  bool ok = true;
  for (const std::string& path :
       {"/wp-json/wc/v3/products/" + id, "/wp-json/wc/v3/products/" + id + "/variations?per_page=100",
        "/images/" + std::string(artwork.picture)}) {
    // Emptied before each request, so that after the loop it holds the picture alone, the last of
    // the three answers.
    body.clear();
    const std::string url = shop + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // After a first failure the remaining requests are skipped, as `ok` is tested first. An empty
    // answer counts as a failure too.
    ok = ok && curl_easy_perform(curl) == CURLE_OK && !body.empty();
  }
  curl_easy_cleanup(curl);
  tjhandle handle = tjInitDecompress();
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  tjDecompressHeader3(handle, bytes, body.size(), &width, &height, &subsampling, &colorspace);
  // Halves until the longer side is at most 4096. A 6000 x 4000 picture is over at 1/1, and at 1/2
  // it is 3000 x 2000, so it stops there. TurboJPEG can scale by 1/2, 1/4 and 1/8 while it
  // decodes, so the full-size pixels are never produced; 1/8 is enough for sides up to 32768.
  tjscalingfactor scale{1, 1};
  while (std::max(TJSCALED(width, scale), TJSCALED(height, scale)) > 4096) scale.denom *= 2;
  // TJSCALED rounds up, as the decoder does, so the buffer below fits the scaled picture exactly.
  const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
  std::vector<unsigned char> rgba(std::size_t(w) * h * 4);
  // `ok` is tested first, so nothing is decoded after a failed request. The pitch of 0 means rows
  // without padding, w * 4 bytes each, which is how the buffer was sized.
  ok = ok && tjDecompress2(handle, bytes, body.size(), rgba.data(), w, 0, h, TJPF_RGBA, 0) == 0;
  tjDestroy(handle);
  return ok;
}

// Frame times in milliseconds, by part of the walk. `ok` stays false until the last part has
// succeeded, so a walk that broke off early is not taken for a short one.
struct FrameTimes {
  std::vector<double> road, idle, drag;
  bool ok = false;
};

// Owns one running host and walks a link through it. The constructor is private, so an object
// exists only around a host that did start; Start returns null otherwise. Inside Walk,
// `Host::Visitor` is a different class, the one that drives the host frame by frame.
class Visitor {
 public:
  // The app as `pelmora open` runs it, in this process.
  static std::unique_ptr<Visitor> Start(const std::string& shop, const Demo::DemoShopAccount& account,
                                        const std::filesystem::path& dataDir) {
    // The account and the cache folder are passed through the environment, so they have to be set
    // before the host starts. The last argument of 1 replaces values left by an earlier run or by
    // the caller's shell.
    setenv("PELMORA_SHOP_USER", account.user.c_str(), 1);
    setenv("PELMORA_SHOP_PASSWORD", account.password.c_str(), 1);
    // A first visit, as in the command's runs: an empty cache of its own.
    const std::filesystem::path cache = dataDir.parent_path() / "cache-visitor";
    std::filesystem::remove_all(cache);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    Host::HostOptions options;
    options.shop = shop;
    options.dataDir = dataDir;
    options.screenshotFile = dataDir.parent_path() / "screenshot.png";
    options.logLevel = Platform::LogLevel::Error;
    auto host = Host::DesktopHost::Start(options);
    if (!host) {
      std::cerr << "pelmora_road: " << host.error() << "\n";
      return nullptr;
    }
    // Built with new because make_unique cannot reach the private constructor.
    return std::unique_ptr<Visitor>(new Visitor(std::move(*host)));
  }

  FrameTimes Walk(const std::string& link) {
    FrameTimes times;
    // Frames at 60 a second of real time, each one timed into the part of the walk it belongs to.
    Host::Visitor visitor(*host_, 30, Host::Pacing::RealTime);
    // The callback holds `record` by reference, so pointing it at another list is enough to send
    // all later frames there.
    auto* record = &times.road;
    visitor.OnEachFrame([&record](const Host::FrameTime& frame) { record->push_back(Ms(frame.took)); });
    if (!visitor.Start(link) || !visitor.WaitFor([&] { return visitor.Screen().ContentArrived(); })) return times;
    visitor.Tap({0.5f, 0.5f});
    visitor.MarkFavourite();
    if (visitor.TakeScreenshot().empty()) return times;

    record = &times.idle;
    int frames = 0;
    // The condition is false for its first 120 calls and true at the next, which at one call a
    // frame is about two seconds with no touch.
    visitor.WaitFor([&frames] { return frames++ == 120; });
    record = &times.drag;
    const Platform::Vector2 size = host_->Room().ScreenSize();
    const Platform::Vector2 centre{size.x / 2, size.y / 2};
    std::vector<Platform::Vector2> path;
    // The pointer stays within 118 pixels right of and 39 below the centre. It jumps back in x at
    // i = 60 and in y at i = 40 and 80, and ends on the centre itself at i = 120, where both
    // remainders are 0.
    for (int i = 1; i <= 120; ++i)
      path.push_back({centre.x + static_cast<float>(i % 60) * 2, centre.y + static_cast<float>(i % 40)});
    times.ok = visitor.Drag(centre, path);
    return times;
  }

 private:
  explicit Visitor(std::unique_ptr<Host::DesktopHost> host) : host_(std::move(host)) {}

  std::unique_ptr<Host::DesktopHost> host_;
};

struct Options {
  std::string pelmora = PELMORA_BINARY;
  std::string out;
  // Counts the pairs of floor and command. The walks take half of it, at least one, and the memory
  // runs at most three: 5 gives 5 pairs, 2 walks and 3 memory runs.
  int runs = 5;
  bool quick = false;
};

// Returns 2 for wrong arguments and 1 as soon as a checked step fails. The JSON is written at the
// very end, so such a run leaves no file with half the figures.
int Main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc)
      options.out = argv[++i];
    else if (arg == "--pelmora" && i + 1 < argc)
      options.pelmora = argv[++i];
    else if (arg == "--runs" && i + 1 < argc)
      options.runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--quick")
      options.quick = true;
    else {
      std::cerr << "usage: pelmora_road [--out FILE] [--pelmora BINARY] [--runs N] [--quick]\n";
      return 2;
    }
  }
  // Applied after all arguments are read, so --quick wins over --runs in either order.
  if (options.quick) options.runs = 1;

  Launcher launcher;  // first, while this process is small
  // Declared before the shop and so destroyed after it: the shop's generated pictures lie in this
  // folder.
  Testing::TempFolder folder;
  std::cerr << "Generating the shop's pictures...\n";
  Demo::DemoShopOptions shopOptions;
  shopOptions.catalogue = MakeShop(folder.Path() / "shop");
  Demo::DemoShop shop(shopOptions);
  if (!shop.Start()) {
    std::cerr << "pelmora_road: the shop did not start: " << shop.Error() << "\n";
    return 1;
  }
  const std::filesystem::path empty = folder.Path() / "data-empty", stored = folder.Path() / "data-10000";
  const int favourites = options.quick ? 100 : 10000;
  StoreFavourites(stored, favourites);
  Figures figures;

  // Frames of the road, in this process; every run pooled.
  std::cerr << "Walking the road at 60 frames a second...\n";
  FrameTimes all;
  for (int run = 0; run < std::max(1, options.runs / 2); ++run) {
    // Lives for one pass of the loop, so one host is gone before the next starts.
    auto visitor = Visitor::Start(shop.BaseUrl(), shop.Account(), stored);
    if (!visitor) return 1;
    FrameTimes times = visitor->Walk(LinkFor(kJpegArtwork));
    if (!times.ok) {
      std::cerr << "pelmora_road: the road did not complete\n";
      return 1;
    }
    // Pools the frames of all walks part by part, so the worst and the percentiles below are over
    // every frame, not averages of runs.
    for (auto [from, to] : {std::pair{&times.road, &all.road}, {&times.idle, &all.idle}, {&times.drag, &all.drag}})
      to->insert(to->end(), from->begin(), from->end());
  }
  // The count goes into the figures' names, so a --quick run reports "100_favourites" and cannot
  // be mistaken for the full one.
  const std::string stock = std::to_string(favourites);
  figures.Add("road_frame_worst_" + stock + "_favourites", *std::max_element(all.road.begin(), all.road.end()), "ms");
  figures.Add("road_frame_p99_" + stock + "_favourites", Percentile(all.road, 0.99), "ms");
  figures.Add("scene_frame_idle_median", Median(all.idle), "ms");
  figures.Add("scene_frame_idle_worst", *std::max_element(all.idle.begin(), all.idle.end()), "ms");
  figures.Add("scene_frame_drag_median", Median(all.drag), "ms");
  figures.Add("scene_frame_drag_worst", *std::max_element(all.drag.begin(), all.drag.end()), "ms");

  // The command against the floor, in pairs.
  std::cerr << "Timing `pelmora open` against the floor...\n";
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::vector<double> road, floor, ratios;
  double jpegPeak = 0;
  for (int run = 0; run < options.runs; ++run) {
    const auto start = Clock::now();
    if (!Floor(shop.BaseUrl(), shop.Account(), kJpegArtwork)) {
      std::cerr << "pelmora_road: the floor's requests failed\n";
      return 1;
    }
    floor.push_back(Ms(Clock::now() - start));
    const ChildRun child = Open(launcher, options.pelmora, shop.BaseUrl(), shop.Account(), kJpegArtwork, empty);
    if (!child.ok) {
      std::cerr << "pelmora_road: `pelmora open` failed on the JPEG\n";
      return 1;
    }
    road.push_back(child.wallMs);
    // The ratio is taken within a pair and the median after it. With floors of 40, 50 and 100 ms
    // and opens of 120, 100 and 250 ms the ratios are 3, 2 and 2.5, so the figure is 2.5; dividing
    // the medians would give 120 / 50 = 2.4 and mix different pairs.
    ratios.push_back(child.wallMs / floor.back());
    // The timed opens give the JPEG's peak as well, so the memory runs below leave it out.
    jpegPeak = std::max(jpegPeak, child.peakMiB);
  }
  figures.Add("road_wall", Median(road), "ms");
  figures.Add("road_floor", Median(floor), "ms");
  figures.Add("road_over_floor", Median(ratios), "x");

  // Peak memory of the command, against the texture it shows.
  double pngPeak = 0, smallPeak = 0;
  for (int run = 0; run < std::min(3, options.runs); ++run) {
    pngPeak =
        std::max(pngPeak, Open(launcher, options.pelmora, shop.BaseUrl(), shop.Account(), kPngArtwork, empty).peakMiB);
    smallPeak = std::max(smallPeak,
                         Open(launcher, options.pelmora, shop.BaseUrl(), shop.Account(), kSmallArtwork, empty).peakMiB);
  }
  const auto fit = Platform::Desktop::FitWithin(k24MP.width, k24MP.height, 4096);
  // Four bytes a pixel: the JPEG's texture is 24,000,000 bytes, about 22.9 MiB. The PNG is fitted
  // to 4096 instead of halved, so its texture is the larger one and each peak is set against its
  // own.
  const double jpegTexture = 3000.0 * 2000 * 4 / (1 << 20), pngTexture = double(fit.width) * fit.height * 4 / (1 << 20);
  figures.Add("open_peak_rss_small_jpeg", smallPeak, "MiB");
  figures.Add("open_peak_rss_jpeg_24MP", jpegPeak, "MiB");
  figures.Add("open_peak_rss_jpeg_24MP_over_texture", jpegPeak - jpegTexture, "MiB");
  figures.Add("open_peak_rss_png_24MP", pngPeak, "MiB");
  figures.Add("open_peak_rss_png_24MP_over_texture", pngPeak - pngTexture, "MiB");

  // Answers larger than the shop's own: a 50 MB variations list whose match is last (the
  // picture a small JPEG), and a 10000 x 10000 PNG.
  std::cerr << "Making a 50 MB variations list and a 10000 x 10000 PNG...\n";
  {
    // Made only now and freed at the end of this block, so the large bodies are not in this
    // process's memory during the measurements above.
    LargeAnswers large;
    double listPeak = 0, hugePeak = 0;
    for (int run = 0; run < std::min(3, options.runs); ++run) {
      const ChildRun list =
          Open(launcher, options.pelmora, large.server.Url(""), shop.Account(), kLongListArtwork, empty);
      const ChildRun huge =
          Open(launcher, options.pelmora, large.server.Url(""), shop.Account(), kHugePngArtwork, empty);
      if (!list.ok || !huge.ok) {
        std::cerr << "pelmora_road: `pelmora open` failed on the large answers\n";
        return 1;
      }
      listPeak = std::max(listPeak, list.peakMiB);
      hugePeak = std::max(hugePeak, huge.peakMiB);
    }
    // The small picture is shown at its full size, about 1.8 MiB; the square PNG is taken at 4096
    // x 4096, which is exactly 64 MiB.
    const double smallTexture = 800.0 * 600 * 4 / (1 << 20), hugeTexture = 4096.0 * 4096 * 4 / (1 << 20);
    // Given in units of 2^20 bytes, so the list of 50,000,000 bytes shows as about 47.7.
    figures.Add("variations_list_MiB", large.listBytes / double(1 << 20), "MiB");
    figures.Add("open_peak_rss_variations_50MB", listPeak, "MiB");
    figures.Add("open_peak_rss_variations_50MB_over_texture", listPeak - smallTexture, "MiB");
    figures.Add("open_peak_rss_variations_50MB_over_small_jpeg", listPeak - smallPeak, "MiB");
    figures.Add("open_peak_rss_png_100MP", hugePeak, "MiB");
    figures.Add("open_peak_rss_png_100MP_over_texture", hugePeak - hugeTexture, "MiB");
  }
  curl_global_cleanup();
  figures.Write(options.out);
  return 0;
}

}  // namespace
}  // namespace Pelmora::Bench

int main(int argc, char** argv) { return Pelmora::Bench::Main(argc, argv); }
