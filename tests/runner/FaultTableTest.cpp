// The fault table: what the visitor sees when the shop, the network or the picture goes wrong,
// through the real HTTP client and the app's real scenes, one row per fault. Each row must end
// (no hang) in what it names on the Error panel, and the Back button must still lead out of
// the AR screen. The rows are printed as "reliability| ..." lines; scripts/reliability-table
// turns them into docs/reliability.md.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

#include "app/screens/Screens.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "host/DesktopHost.h"
#include "host/VisibleScreen.h"
#include "messages/Dict.h"
#include "messages/MessagePanels.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/sandbox/ParserSandbox.h"
#include "platform/desktop/sandbox/SandboxWire.h"
#include "platform/services/DeepLinks.h"
#include "platform/text/Regex.h"
#include "platform/ui/Widgets.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/RawServer.h"
#include "support/SelfSignedTls.h"
#include "support/TempFolder.h"

namespace Pelmora::Runner {
namespace {

using namespace std::chrono_literals;
using Host::DesktopHost;
using Host::HostOptions;
using Host::VisibleScreen;
using Testing::RawServer;

constexpr const char* kProduct = "/wp-json/wc/v3/products/812";
// The query belongs to the target: the server's answers and the requests it has seen are both
// matched against this whole text.
constexpr const char* kVariations = "/wp-json/wc/v3/products/812/variations?per_page=100";
constexpr const char* kPicture = "/images/812.png";
// The link the visitor opens unless a row says otherwise: the product at a size one of its
// variations has, so the variations list is asked for too.
constexpr const char* kLink = "id=812&height=100&width=70";

// Gives the height 100 and width 70 that kLink asks for, with `key` as the name of the value
// field. The raw strings need the json delimiter because "(cm)" followed by a quote would end a
// plain one.
std::string Attributes(const char* key) {
  const std::string k = key;
  return R"json([{"name": "Hoogte (cm)", ")json" + k + R"json(": "100"}, {"name": "Breedte (cm)", ")json" + k +
         R"json(": "70"}])json";
}

// The picture address goes in unescaped, so it must hold no quotes or backslashes. It is a full
// address, which lets a product served by one host name a picture on another.
std::string ProductJson(const std::string& picture) {
  return R"({"id": 812, "name": "Zomeravond", "price": "49.95", "sku": "ZA-812", "permalink": "https://shop/p/812",
      "images": [{"src": ")" +
         picture + R"("}], "attributes": )" + Attributes("option") + "}";
}

std::string Png() {
  const auto png = Testing::EncodePng(Testing::Quadrants(300, 450));
  return std::string(png.begin(), png.end());
}

// A PNG chunk is the length, the type, the data and a checksum. The length counts the data alone,
// while the checksum covers type and data, hence `body`. Both numbers are big-endian: a length of
// 13 becomes the bytes 0, 0, 0, 13.
std::string PngChunk(const std::string& type, const std::string& data) {
  const auto bigEndian = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string body = type + data;
  return bigEndian(data.size()) + body + bigEndian(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
}

// A well-formed PNG whose header claims 100000 x 100000 pixels, with one small row of data.
std::string HugePngHeader() {
  // The explicit length of 13 is needed because the text holds zero bytes and would otherwise end
  // at the first. Width and height are each 0x000186A0, which is 100000; at four bytes a pixel the
  // decoded picture would take 40 GB.
  std::string header = PngChunk("IHDR", std::string("\0\x01\x86\xA0\0\x01\x86\xA0\x08\x06\0\0\0", 13));
  std::string row(64, '\0');
  // compressBound gives the worst case to reserve. compress then overwrites packedSize with the
  // size really used, and the string is cut to that below.
  uLongf packedSize = compressBound(row.size());
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()),
           row.size());
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1A\n", 8) + header + PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

// `megabytes` of blanks, gzip-compressed to a small fraction of that.
std::string GzipBomb(int megabytes) {
  z_stream z{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer, which the row's
  // Content-Encoding: gzip calls for.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string chunk(1 << 20, ' '), out;
  char buffer[1 << 16];
  for (int i = 0; i < megabytes; ++i) {
    // deflate moves next_in forward and counts avail_in down, so both are set again for each pass
    // over the same megabyte of blanks.
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = chunk.size();
    // Only the last megabyte finishes the stream. Finishing earlier would end the gzip data there.
    const int flush = i + 1 == megabytes ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled buffer may mean that more output is waiting, so deflate is called again
    // until it leaves room.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// The shop and what else a row needs, fresh for each row.
struct Faults {
  // Starts from a shop where everything works; a row then replaces just the answer it wants to
  // break. Url is used here before Start, so the server's address must be fixed from its
  // construction on.
  Faults() {
    shop.On(kProduct, RawServer::Fixed(200, "application/json", ProductJson(shop.Url(kPicture))));
    shop.On(kVariations,
            RawServer::Fixed(200, "application/json",
                             "[{\"id\": 950, \"price\": \"75\", \"attributes\": " + Attributes("option") + "}]",
                             "X-WP-TotalPages: 1\r\n"));
    shop.On(kPicture, RawServer::Fixed(200, "image/png", Png()));
  }
  // Takes the place of the good answer the constructor set for the same target.
  void Answer(const char* target, int status) {
    shop.On(target, RawServer::Fixed(status, "application/json", R"({"code": "x", "message": "no"})"));
  }
  void Picture(std::string type, std::string body) {
    shop.On(kPicture, RawServer::Fixed(200, std::move(type), std::move(body)));
  }

  RawServer shop;
  RawServer otherHost;
  // This and the HTTPS server are made only by the rows that need them. They are kept here so that
  // they last for the whole visit.
  std::unique_ptr<Testing::RefusingPort> refusing;
  std::unique_ptr<Testing::SelfSignedHttpsServer> https;
  std::optional<std::string> shopUrl;  // none: the raw shop
  // Runs after the servers have stopped, when the list of requests can no longer grow. It may
  // refer to this Faults, which Run keeps until its end.
  std::function<void()> check;         // what else the row must show once it has ended
};

// One visit and what it must lead to. The defaults describe the common case: the usual link and no
// artwork. An empty panel list means that no error may show at all.
struct Row {
  std::string fault;
  std::function<void(Faults&)> arrange;
  std::vector<std::string> panel;  // the Error panel's texts, in the order they showed
  std::string logged;              // in the first error-level log line, which says why
  bool loaded = false;             // the artwork arrives all the same
  std::string query = kLink;
};

class FaultTable : public ::testing::Test {
 protected:
  // The account must be in the environment and the sandbox installed before Run starts a host.
  FaultTable() {
    setenv("PELMORA_SHOP_USER", "fault-table", 1);
    setenv("PELMORA_SHOP_PASSWORD", "not-a-secret", 1);
    // The hosts parse in helpers, as a run does, that also take the test's crashing input.
    Platform::Desktop::ParserSandbox::Options sandbox;
    sandbox.helper = Platform::Desktop::FindBesideModules(Platform::Desktop::ParserSandbox::kHelperName).value_or("");
    // Needed by the row whose picture makes the helper process abort.
    sandbox.testHooks = true;
    Platform::Desktop::ParserSandbox::Install(std::make_shared<Platform::Desktop::ParserSandbox>(sandbox));
  }
  // The environment and the installed sandbox belong to the whole process, so they are taken back
  // for the tests that run after this one.
  ~FaultTable() override {
    Platform::Desktop::ParserSandbox::Install(nullptr);
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
  }

  // Runs one visit of the row's link; false when the row did not end in time.
  void Run(const Row& row) {
    // Names the row in each failure below, since all rows share one test.
    SCOPED_TRACE(row.fault);
    Faults faults;
    // Comes before the servers start, so that the very first request already meets the fault.
    if (row.arrange) row.arrange(faults);
    faults.shop.Start();
    faults.otherHost.Start();

    HostOptions options;
    // Rows that replace the shop altogether, with a refusing port or an HTTPS server, set shopUrl;
    // the others visit the raw shop.
    options.shop = faults.shopUrl.value_or(faults.shop.Url(""));
    options.dataDir = temp.Path();
    options.logLevel = Platform::LogLevel::Error;
    auto started = DesktopHost::Start(options);
    // A failed ASSERT leaves only this call, so the remaining rows still run.
    ASSERT_TRUE(started) << started.error();
    auto host = std::move(*started);
    Platform::Engine& engine = host->GetEngine();
    // Begins after the host has started, so the first error it holds comes from the visit and not
    // from the start.
    Platform::LogCapture log;
    // A short limit for a silent server, so that its row takes a second.
    engine.GetServices().http = std::make_shared<Platform::Desktop::CurlHttpClient>(
        engine.Queue(), Platform::Desktop::CurlHttpOptions{.connectTimeout = 2000ms, .stallTimeout = 1s});

    Host::VisibleScreen screen(engine);
    std::vector<std::string> panel;
    // Moves the engine one step and notes the Error panel's text when it differs from the last one
    // noted. A text that stays up for hundreds of steps therefore counts once, while A, then B,
    // then A counts as three. The short sleep leaves time for the network between steps.
    const auto step = [&] {
      engine.Step();
      const auto shown = screen.Panels(MessagePanelNames::kError);
      if (!shown.empty() && (panel.empty() || panel.back() != shown.front())) panel.push_back(shown.front());
      std::this_thread::sleep_for(1ms);
    };
    // Handed over before the start scene loads, so the link is already waiting when the scene
    // runs. Only the query differs between rows.
    Platform::DeepLinkReceiver::Activate("https://ar.shop.example/?" + row.query);
    engine.LoadScene(host->Config().settings.startScene);

    // Ended: the loader has started and has nothing more running.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool ended = false;
    // Before the loader begins it also has no running tasks, which would look like the end. So
    // `started` must first be set, by a running task or by an error text, and then stays set. The
    // visit ends when the loader has no tasks left or is gone. If the deadline passes first,
    // `ended` stays false and the row is reported as HUNG. This `started` is a separate flag that
    // hides the host result of the same name.
    for (bool started = false; !ended && std::chrono::steady_clock::now() < deadline;) {
      step();
      auto* loader = screen.Find<Tovenhal::TovenhalDynamicContent>();
      started = started || (loader && loader->RunningTasks() > 0) || !panel.empty();
      ended = started && (!loader || loader->RunningTasks() == 0);
    }
    // Gives what the last task left behind a few steps to reach the screen and be noted.
    for (int i = 0; i < 3; ++i) step();
    // Read together with the scene name before Back is pressed, because Back leaves this scene.
    const bool loaded = screen.ContentArrived();
    const std::string scene = engine.CurrentScene() ? engine.CurrentScene()->Name() : "";

    // Back, as the visitor would press it.
    bool back = false;
    // Without a button, `back` stays false and the row fails.
    if (auto* button = engine.CurrentScene()->Find(SceneObjects::kBackButton)) {
      button->GetComponent<Platform::Button>()->Tap();
      // Steps the engine directly and not through `step`, so that nothing shown after Back is
      // added to the panel texts.
      for (int i = 0; i < 3; ++i) engine.Step();
      back = engine.CurrentScene() && engine.CurrentScene()->Name() == host->Config().settings.startScene;
    }
    // `engine` refers into the host and must not be used from here on; what the checks need has
    // been copied out above. The host goes before the servers, so stopping them cannot cause a new
    // fault in the visit.
    host.reset();
    faults.shop.Stop();
    faults.otherHost.Stop();

    const auto errors = log.Texts(Platform::LogLevel::Error);
    // Ports and times change from run to run; the table keeps what does not.
    std::string why = errors.empty() ? "" : errors.front();
    // Turns, for example, "port 40213" into "port N" and "after 1001" into "after N".
    for (const char* word : {"port", "after"})
      why = Platform::Regex(std::string(word) + R"( \d+)").ReplaceAll(why, std::string(word) + " N");
    std::string shownText;
    for (const auto& text : panel) shownText += (shownText.empty() ? "" : " / ") + text;
    std::cout << "reliability| " << row.fault << " | " << (shownText.empty() ? "(none)" : shownText) << " | "
              << (why.empty() ? "(none)" : why) << " | " << (loaded ? "loaded" : "not loaded") << " | "
              << (ended ? "ended" : "HUNG") << " | " << (back ? "back to the start" : "NO WAY BACK") << "\n";
    // These are EXPECTs, so one wrong column does not hide the others. The scene must be Content
    // even when nothing loaded: a fault shows its panel there and does not throw the visitor out.
    EXPECT_TRUE(ended);
    EXPECT_EQ(scene, "Content");
    EXPECT_EQ(panel, row.panel);
    EXPECT_NE(why.find(row.logged), std::string::npos) << why;
    EXPECT_EQ(loaded, row.loaded);
    EXPECT_TRUE(back);
    if (faults.check) faults.check();
  }

  // One data folder serves all rows, because they run within a single test; what one host stores
  // is there for the next.
  Testing::TempFolder temp;
};

TEST_F(FaultTable, EveryFaultEndsOnTheErrorPanelAndBackStillLeads) {
  auto shown = [](const std::string& key) { return Dict::GetHumanReadable(key, Language::EN); };
  const std::string contentError = shown(Dict::Error::CONTENT_ERROR), invalid = "Invalid server response.",
                    invalidUrl = "Invalid url";
  std::vector<Row> rows;
  // Each status gives three rows, one for each thing the shop is asked for. With 404 the product
  // and the variations show "Content not found." and the picture its own not-found text; the other
  // statuses share the general texts.
  for (int status : {401, 404, 500, 503}) {
    const std::string code = std::to_string(status);
    const std::string line = "HTTP/1.1 " + code + " " + RawServer::Reason(status);
    const std::string key = status == 404 ? "Content not found." : contentError;
    // The status is captured by value, as the rows run only after this loop is over.
    rows.push_back({"product answers " + code, [=](Faults& f) { f.Answer(kProduct, status); }, {key}, line});
    // The product is still shown without its variations.
    rows.push_back({"variations answer " + code, [=](Faults& f) { f.Answer(kVariations, status); }, {key}, line, true});
    const std::string picture = shown(status == 404 ? Dict::Error::PICTURE_NOT_FOUND : Dict::Error::PICTURE_SHOP_ERROR);
    rows.push_back({"picture answers " + code, [=](Faults& f) { f.Answer(kPicture, status); }, {picture}, line});
  }
  rows.push_back(
      {"product is not JSON",
       [](Faults& f) { f.shop.On(kProduct, RawServer::Fixed(200, "text/html", "<html>maintenance</html>")); },
       {invalid},
       "Error:InvalidServerResponse"});
  rows.push_back({"product body is empty",
                  [](Faults& f) { f.shop.On(kProduct, RawServer::Fixed(200, "application/json", "")); },
                  {invalid},
                  "Error:InvalidServerResponse"});
  rows.push_back({"product body cut short against its Content-Length",
                  [](Faults& f) {
                    // Promises 5000 bytes, sends a few and closes. The transfer itself must fail,
                    // so the reason is the missing bytes and not the broken JSON.
                    f.shop.On(kProduct, [](int fd, const RawServer::Request&) {
                      RawServer::Send(fd,
                                      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                      "5000\r\nConnection: close\r\n\r\n{\"id\": 812, \"name\": \"Zo");
                    });
                  },
                  {contentError},
                  "bytes remaining to read"});
  rows.push_back({"shop accepts and never answers (1 s stall limit)",
                  [](Faults& f) { f.shop.On(kProduct, f.shop.Silent()); },
                  {contentError},
                  "Operation too slow"});
  rows.push_back({"connection refused",
                  [](Faults& f) {
                    // Kept in the Faults so that the port goes on refusing until the visit is
                    // over.
                    f.refusing = std::make_unique<Testing::RefusingPort>();
                    f.shopUrl = f.refusing->Url("");
                  },
                  {contentError},
                  "Couldn't connect to server"});
  rows.push_back({"reset in the middle of the picture",
                  [](Faults& f) {
                    f.shop.On(kPicture, [](int fd, const RawServer::Request&) {
                      const std::string png = Png();
                      RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                              std::to_string(png.size()) + "\r\n\r\n" + png.substr(0, png.size() / 2));
                      // A reset can discard data the client has not read yet. The pause lets the
                      // first half arrive, so the break really falls in the middle of the picture.
                      std::this_thread::sleep_for(50ms);
                      RawServer::Reset(fd);
                    });
                  },
                  {shown(Dict::Error::PICTURE_NO_CONNECTION)},
                  "Connection reset by peer"});
  rows.push_back(
      {"redirect to another host (the account is not sent there)",
       [](Faults& f) {
         // Sends the client to a second server that has a good product, so the visit succeeds and
         // only the headers tell whether the account went along.
         f.shop.On(kProduct, RawServer::Fixed(302, "text/plain", "",
                                              "Location: " + f.otherHost.Url(kProduct, "localhost") + "\r\n"));
         f.otherHost.On(kProduct, RawServer::Fixed(200, "application/json", ProductJson(f.shop.Url(kPicture))));
         f.check = [&f] {
           const auto there = f.otherHost.Seen();
           // Must be an ASSERT, since the next line reads the first entry.
           ASSERT_EQ(there.size(), 1u);
           EXPECT_FALSE(there[0].HasHeader("Authorization"));
           // Shows that an account was in use at all; without this, a client that sends no account
           // anywhere would pass.
           EXPECT_TRUE(f.shop.Seen().at(0).HasHeader("Authorization"));
         };
       },
       {},
       "",
       true});
  rows.push_back({"redirect loop",
                  [](Faults& f) {
                    // The target redirects to itself, so only the client's own limit of 10 ends
                    // the chase.
                    f.shop.On(kProduct,
                              RawServer::Fixed(302, "text/plain", "", std::string("Location: ") + kProduct + "\r\n"));
                  },
                  {contentError},
                  "Maximum (10) redirects followed"});
  rows.push_back({"HTTPS shop with a self-signed certificate",
                  [](Faults& f) {
                    f.https = std::make_unique<Testing::SelfSignedHttpsServer>();
                    f.shopUrl = f.https->Url("");
                    // The certificate is refused during the handshake, so no request, and with it
                    // no account, reaches the server.
                    f.check = [&f] { EXPECT_EQ(f.https->requests, 0); };
                  },
                  {contentError},
                  "self-signed certificate"});
  rows.push_back({"picture is not a picture",
                  [](Faults& f) { f.Picture("image/png", "<html>not found</html>"); },
                  {shown(Dict::Error::PICTURE_NOT_A_PICTURE)},
                  "Unsupported picture format"});
  rows.push_back({"picture brings its decoder down (the helper process aborts)",
                  [](Faults& f) { f.Picture("image/jpeg", std::string(Platform::Desktop::Sandbox::kTestCrashInput)); },
                  {shown(Dict::Error::PICTURE_NOT_A_PICTURE)},
                  "The picture decoder stopped"});
  rows.push_back({"picture header claims 100000 x 100000 px",
                  [](Faults& f) { f.Picture("image/png", HugePngHeader()); },
                  {shown(Dict::Error::PICTURE_TOO_LARGE)},
                  "exceeds the limit"});
  rows.push_back({"gzip bomb as the product (100 MB of blanks in 100 KB)",
                  [](Faults& f) {
                    // 100 times 1048576 is 104857600 bytes once unpacked, above the limit of
                    // 67108864, though the body sent is far below it. The limit therefore has to
                    // count unpacked bytes.
                    f.shop.On(kProduct,
                              RawServer::Fixed(200, "application/json", GzipBomb(100), "Content-Encoding: gzip\r\n"));
                  },
                  {contentError},
                  "Response body exceeds the limit of 67108864 bytes."});
  // The brackets balance, so this is well-formed JSON of only 200000 bytes. It is the depth that
  // must be refused, with an error and not a crash from running out of stack.
  const std::string brackets = std::string(100000, '[') + std::string(100000, ']');
  rows.push_back({"100000 nested brackets as the product",
                  [=](Faults& f) { f.shop.On(kProduct, RawServer::Fixed(200, "application/json", brackets)); },
                  {invalid},
                  "Error:InvalidServerResponse"});
  rows.push_back({"100000 nested brackets as the variations",
                  [=](Faults& f) { f.shop.On(kVariations, RawServer::Fixed(200, "application/json", brackets)); },
                  {"Malformed server response for variations."},
                  "Malformed server response for variations.",
                  true});
  // Nothing may be asked for outside the product's own routes (its sizes are its own too).
  const auto onlyProductRoutes = [](Faults& f) {
    // Looks at each request the shop got. A visit that asks for nothing passes too, as when the id
    // is refused before any request.
    f.check = [&f] {
      for (const auto& request : f.shop.Seen())
        EXPECT_TRUE(request.target == kProduct || request.target == kPicture || request.target == kVariations)
            << request.target;
    };
  };
  // The first id is ".." once its percent signs are decoded. As a path segment, ".." would lead
  // out of the products route and "." would name the product list itself. The last one adds a
  // variation id that is fine by itself, which must not rescue the bad product id.
  for (const char* id : {"%2E%2E", ".", "..&variationID=950"})
    rows.push_back({std::string("dot-segment id: id=") + id,
                    onlyProductRoutes,
                    {invalidUrl},
                    "names no product",
                    false,
                    std::string("id=") + id});
  // Here the product id is good, so the artwork still loads and only the variation is turned down.
  rows.push_back({"dot-segment variation id: id=812&variationID=..",
                  onlyProductRoutes,
                  {invalidUrl},
                  "names no product",
                  true,
                  "id=812&variationID=.."});
  for (const Row& row : rows) Run(row);
}

}  // namespace
}  // namespace Pelmora::Runner
