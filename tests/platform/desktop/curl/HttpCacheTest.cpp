#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/curl/HttpCache.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "support/HostileInputRow.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/RawServer.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;

CachedAnswer Answer(std::string body, HeaderList headers = {}) {
  return CachedAnswer{200, "HTTP/1.1 200 OK", std::move(headers), std::move(body)};
}

std::string Everything(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(HttpCache, KeepsAnswersWholeByMethodAndAddressInPrivateFiles) {
  TempFolder temp;
  const auto folder = temp.Path() / "cache";
  const std::string binary("\x89PNG\r\n\x1a\n\0\xff tail", 16);
  {
    HttpCache cache({folder});
    cache.Store("GET", "http://shop/a", Answer(binary, {{"ETag", "\"v1\""}, {"Content-Type", "image/png"}}));
    cache.Store("GET", "http://shop/b", CachedAnswer{404, "HTTP/1.1 404 Not Found", {}, "gone"});
    cache.Store("GET", "http://shop/c", Answer("secret", {{"cache-control", "private, No-Store"}}));
  }
  HttpCache cache({folder});  // a later run
  const auto a = cache.Find("GET", "http://shop/a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->body, binary);
  EXPECT_EQ(a->statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(a->headers, (HeaderList{{"ETag", "\"v1\""}, {"Content-Type", "image/png"}}));
  EXPECT_EQ(HttpCache::ConditionalHeaders(*a), (HeaderList{{"If-None-Match", "\"v1\""}}));
  EXPECT_FALSE(cache.Find("POST", "http://shop/a"));
  EXPECT_FALSE(cache.Find("GET", "http://shop/a?"));
  EXPECT_FALSE(cache.Find("GET", "http://shop/b"));  // only successful answers
  EXPECT_FALSE(cache.Find("GET", "http://shop/c"));  // the server said not to keep it

  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    ASSERT_EQ(stat(file.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file.path();
  }
}

TEST(HttpCache, DropsTheLeastRecentlyUsedOnceOverItsBoundAlsoAcrossRuns) {
  TempFolder temp;
  const std::string body(400, 'x');
  {
    HttpCache cache({temp.Path(), 1500});
    cache.Store("GET", "u1", Answer(body));
    cache.Store("GET", "u2", Answer(body));
    cache.Store("GET", "u3", Answer(body));
    EXPECT_TRUE(cache.Find("GET", "u1"));  // now the most recent
    cache.Store("GET", "u4", Answer(body));
    cache.Flush();  // the bound is kept once the answer is written
    EXPECT_FALSE(cache.Find("GET", "u2"));
    EXPECT_LE(cache.TotalBytes(), 1500u);
    cache.Store("GET", "huge", Answer(std::string(2000, 'y')));  // never fits: not kept, nothing dropped
    EXPECT_FALSE(cache.Find("GET", "huge"));
    EXPECT_TRUE(cache.Find("GET", "u3"));
  }
  HttpCache cache({temp.Path(), 1500});
  cache.Store("GET", "u5", Answer(body));
  cache.Flush();
  EXPECT_FALSE(cache.Find("GET", "u1"));  // the oldest use of the earlier run went first
  for (const char* kept : {"u3", "u4", "u5"}) EXPECT_TRUE(cache.Find("GET", kept)) << kept;
}

TEST(HttpCache, ServesAnAnswerFromMemoryUntilWrittenAndAnOpenedOneFromItsOwnVersion) {
  TempFolder temp;
  HttpCache cache({temp.Path()});
  cache.Store("GET", "u", Answer("first", {{"ETag", "\"v1\""}}));
  // Kept, and found at once, whether or not the writer got to it yet.
  const auto kept = cache.Find("GET", "u");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->body, "first");
  cache.Flush();
  EXPECT_NE(Everything(temp.Path()).find("first"), std::string::npos);

  // An answer opened before another run replaced the entry keeps its head and body together.
  auto opened = cache.Open("GET", "u");
  ASSERT_TRUE(opened);
  {
    HttpCache other({temp.Path()});
    other.Store("GET", "u", Answer("second, and longer", {{"ETag", "\"v2\""}}));
  }
  EXPECT_EQ(HttpCache::ConditionalHeaders(opened->head), (HeaderList{{"If-None-Match", "\"v1\""}}));
  EXPECT_EQ(opened->Body(), "first");
  EXPECT_EQ(cache.Find("GET", "u")->body, "second, and longer");
  // Nothing but whole entries is left in the folder: no temporary file outlives its write.
  for (const auto& file : std::filesystem::directory_iterator(temp.Path()))
    EXPECT_EQ(file.path().extension(), ".entry") << file.path();
}

// The one entry's file in `folder`.
std::filesystem::path EntryIn(const std::filesystem::path& folder) {
  for (const auto& file : std::filesystem::directory_iterator(folder))
    if (file.path().extension() == ".entry") return file.path();
  return {};
}

constexpr uid_t kOtherUser = 65534;

TEST(HttpCache, IgnoresWhatIsNoRegularFileOfOursAtAnEntrysName) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& entry, const std::filesystem::path& copy)> plant;
    bool dropped;
  };
  const Case cases[] = {
      {"a FIFO of ours", [](const auto& entry, const auto&) { ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0); }, true},
      {"a link to a whole entry",
       [](const auto& entry, const auto& copy) { std::filesystem::create_symlink(copy, entry); }, true},
      {"another user's FIFO",
       [](const auto& entry, const auto&) {
         ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
         ASSERT_EQ(lchown(entry.c_str(), kOtherUser, kOtherUser), 0);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const auto folder = temp.Path() / "cache";
    HttpCache({folder}).Store("GET", "u", Answer("stored"));
    const auto entry = EntryIn(folder), copy = temp.Path() / "copy";
    std::filesystem::rename(entry, copy);
    c.plant(entry, copy);

    HttpCache cache({folder});
    auto found = std::async(std::launch::async, [&] { return cache.Find("GET", "u"); });
    if (found.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "the entry's open never returned";
      ::close(::open(entry.c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    EXPECT_FALSE(found.get());
    cache.Flush();
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(entry)), !c.dropped);
    EXPECT_EQ(cache.TotalBytes(), 0u);
  }
  Testing::HostileInputRow(9, "a FIFO, a link or a folder at a cache entry's name",
                           "never opened to wait on or followed; dropped when ours");
}

TEST(HttpCache, TrustsNoFolderOrEntryOthersCouldHaveWritten) {
  struct Case {
    const char* what;
    uid_t folderOwner, entryOwner;
    bool served, cached;
  };
  for (const Case c :
       {Case{"ours, open to all", 0, 0, true, true}, Case{"ours, entry of another", 0, kOtherUser, false, true},
        Case{"another's, open to all", kOtherUser, 0, false, false}}) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const auto folder = temp.Path() / "cache";
    HttpCache({folder}).Store("GET", "u", Answer("stored"));
    ASSERT_EQ(chown(EntryIn(folder).c_str(), c.entryOwner, c.entryOwner), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    LogCapture log;
    {
      HttpCache cache({folder});
      EXPECT_EQ(cache.Find("GET", "u").has_value(), c.served);
      cache.Store("GET", "v", Answer("new"));
      cache.Flush();
      EXPECT_EQ(cache.Find("GET", "v").has_value(), c.cached);
    }
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, c.cached ? 0700u : 0777u);
    EXPECT_EQ(log.Texts(LogLevel::Warning).size(), c.cached ? 0u : 1u);
  }
  Testing::HostileInputRow(10, "a cache folder others can write, an entry of another user",
                           "the folder made private when ours, refused with a warning when not; the entry ignored");
}

TEST(HttpCache, RemovesTemporaryFilesOfWritersThatDiedAtStart) {
  TempFolder temp;
  const std::string big(4000, 't'), self = std::to_string(getpid());
  const auto plant = [&](const std::string& name, bool old) {
    std::ofstream(temp.Path() / name) << big;
    if (old)
      std::filesystem::last_write_time(temp.Path() / name,
                                       std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
  };
  plant("a.entry.tmp2147483646-1", false);    // no such process
  plant("b.entry.tmp" + self + "-1", true);   // a live pid, but long still
  plant("c.entry.tmp" + self + "-2", false);  // a writer at work
  HttpCache cache({temp.Path(), 3000});
  cache.Store("GET", "u", Answer("kept"));
  cache.Flush();
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / "a.entry.tmp2147483646-1"));
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / ("b.entry.tmp" + self + "-1")));
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / ("c.entry.tmp" + self + "-2")));
  EXPECT_TRUE(cache.Find("GET", "u"));
  EXPECT_LE(cache.TotalBytes(), 3000u);
  Testing::HostileInputRow(11, "temporary files of a run killed mid-write", "removed at the next start");
}

class Requester : public Component {};

Task<> FetchTask(std::shared_ptr<HttpRequest> request, HttpClient& client,
                 std::shared_ptr<std::optional<HttpResponse>> out) {
  co_await request->Send(client);
  *out = request->Response();
}

// Past the length (as the test sets it) from which a text answer is lent to the cache rather
// than copied for it.
constexpr std::size_t kLongText = 64 << 10;
const std::string& LongAnswer() {
  static const std::string text = [] {
    std::string t = "[";
    for (int i = 0; t.size() < kLongText + 100; ++i) t += "{\"id\": " + std::to_string(i) + "},";
    t.back() = ']';
    return t;
  }();
  return text;
}

// A shop on 127.0.0.1 whose answers carry validators, and a client that caches in a temporary
// folder; the shop can fail, answer "not modified", or stop.
class CachingClientTest : public ::testing::Test {
 protected:
  CachingClientTest() {
    shop.server.Get(R"(/(\w+)(\.png)?)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen.push_back(req.headers);
      res.set_header("Connection", "close");  // so the shop can stop while the client lives
      if (failWith) {
        res.status = failWith;
        return;
      }
      // Asked again: the answer waits until the client has begun decoding what it kept.
      if (req.has_header("If-None-Match") && decodesBeforeAnswer) decodes.WaitForArrival(decodesBeforeAnswer);
      if (req.get_header_value("If-None-Match") == "\"" + version + "\"") {
        res.status = 304;
        return;
      }
      res.set_header("ETag", "\"" + version + "\"");
      res.set_header("Last-Modified", "Wed, 23 Dec 2026 07:00:00 GMT");
      if (req.matches[2].length() > 0) {
        const auto png = EncodePng(Quadrants(version == "v1" ? 8 : 16, 4));
        res.set_content(std::string(png.begin(), png.end()), "image/png");
      } else if (req.matches[1] == "long") {
        res.set_content(LongAnswer(), "application/json");
      } else {
        res.set_content("answer of " + std::string(req.matches[1]), "application/json");
      }
    });
    shop.Start();
    CurlHttpOptions options;
    options.cache = HttpCacheOptions{temp.Path()};
    engine.GetServices().http = client = std::make_shared<CurlHttpClient>(engine.Queue(), std::move(options));
    engine.Catalogue().Add("S", [this](Scene& scene) { requester = &scene.CreateRoot("R").AddComponent<Requester>(); });
    engine.LoadScene("S");
  }
  void Reconnect(CurlHttpOptions options) {
    options.cache = HttpCacheOptions{temp.Path()};
    engine.GetServices().http = client = std::make_shared<CurlHttpClient>(engine.Queue(), std::move(options));
  }
  ~CachingClientTest() override {
    engine.GetServices().http.reset();
    client.reset();
    shop.Stop();
  }

  HttpResponse Fetch(std::shared_ptr<HttpRequest> request) {
    auto slot = std::make_shared<std::optional<HttpResponse>>();
    requester->StartTask(FetchTask(std::move(request), *client, slot));
    EXPECT_TRUE(StepUntil(engine, [&] { return slot->has_value(); })) << "no completion";
    return slot->value_or(HttpResponse{});
  }
  HttpResponse Fetch(const std::string& path, const std::string& authorization = "") {
    auto request = HttpRequest::Get(shop.Url(path));
    if (!authorization.empty()) request->SetRequestHeader("AUTHORIZATION", authorization);
    return Fetch(request);
  }
  void FailWith(int status) {
    std::lock_guard lock(mutex);
    failWith = status;
  }
  // A warning line that holds `part`.
  bool Logged(const std::string& part) const {
    for (const auto& line : log.Texts(LogLevel::Warning))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  httplib::Headers LastSeen() {
    std::lock_guard lock(mutex);
    return seen.back();
  }

  TempFolder temp;
  LoopbackServer shop;
  std::mutex mutex;
  std::vector<httplib::Headers> seen;
  int failWith = 0;
  std::string version = "v1";  // the shop's pictures change with it
  Gate decodes;                // arrived at by every texture decode of a client that counts them
  int decodesBeforeAnswer = 0;
  Engine engine;
  LogCapture log;
  std::shared_ptr<CurlHttpClient> client;
  Requester* requester = nullptr;
};

TEST_F(CachingClientTest, AnswerSeenBeforeIsRevalidatedWithItsValidators) {
  EXPECT_EQ(Fetch("/product").text, "answer of product");
  EXPECT_EQ(LastSeen().count("If-None-Match"), 0u);
  const HttpResponse again = Fetch("/product");
  EXPECT_EQ(LastSeen().find("If-None-Match")->second, "\"v1\"");
  EXPECT_EQ(LastSeen().find("If-Modified-Since")->second, "Wed, 23 Dec 2026 07:00:00 GMT");
  // The shop said "not modified": the caller sees the stored answer as a plain success.
  EXPECT_FALSE(again.Failed());
  EXPECT_EQ(again.responseCode, 200);
  EXPECT_EQ(again.text, "answer of product");
  EXPECT_EQ(again.Header("ETag"), "\"v1\"");
  EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
}

TEST_F(CachingClientTest, DamagedBodyIsDroppedAndFetchedAfreshNotRevalidated) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& entry)> damage;
  };
  const Case cases[] = {
      {"cut short",
       [](const auto& entry) { std::filesystem::resize_file(entry, std::filesystem::file_size(entry) - 3); }},
      {"a byte changed",
       [](const auto& entry) {
         std::fstream file(entry, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(-1, std::ios::end);
         file.put('X');
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpCache({temp.Path()}).Store("GET", shop.Url("/product"), Answer("answer of product", {{"ETag", "\"v1\""}}));
    c.damage(EntryIn(temp.Path()));
    const HttpResponse response = Fetch("/product");
    EXPECT_EQ(LastSeen().count("If-None-Match"), 0u);
    EXPECT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.text, "answer of product");
    // The fresh answer replaced the damaged one.
    FailWith(503);
    EXPECT_EQ(Fetch("/product").text, "answer of product");
    FailWith(0);
  }
  Testing::HostileInputRow(10, "a cache entry's body cut short or changed",
                           "dropped and fetched afresh, never revalidated or served");
}

TEST_F(CachingClientTest, LongTextAnswerReachesTheCallerAndTheCacheWhole) {
  Reconnect({.longTextBytes = kLongText});
  // Compared as a whole, not printed.
  EXPECT_TRUE(Fetch("/long").text == LongAnswer());
  FailWith(503);
  const HttpResponse stored = Fetch("/long");
  EXPECT_FALSE(stored.Failed()) << stored.error;
  EXPECT_TRUE(stored.text == LongAnswer()) << stored.text.size();
}

TEST_F(CachingClientTest, FailingShopIsAnsweredFromTheCacheAndSaysSo) {
  ASSERT_FALSE(Fetch("/product").Failed());
  ASSERT_FALSE(Fetch("/picture.png").Failed());
  struct Case {
    int status;
    bool fromCache;
  };
  for (const Case c : {Case{503, true}, Case{500, true}, Case{404, false}, Case{401, false}}) {
    SCOPED_TRACE(c.status);
    FailWith(c.status);
    log.Clear();
    const HttpResponse response = Fetch("/product");
    EXPECT_EQ(response.Failed(), !c.fromCache);
    EXPECT_EQ(response.responseCode, c.fromCache ? 200 : c.status);
    EXPECT_EQ(Logged("The server could not be reached (HTTP/1.1 " + std::to_string(c.status)), c.fromCache);
  }

  // Refused: the shop is gone. A picture seen before still decodes; one never seen fails as before.
  shop.Stop();
  log.Clear();
  const HttpResponse product = Fetch("/product");
  EXPECT_FALSE(product.Failed()) << product.error;
  EXPECT_EQ(product.text, "answer of product");
  EXPECT_TRUE(Logged("Couldn't connect to server); answering GET " + shop.Url("/product") + " from the cache."));
  const HttpResponse picture = Fetch(HttpRequest::GetTexture(shop.Url("/picture.png")));
  ASSERT_TRUE(picture.texture) << picture.error;
  EXPECT_EQ(picture.texture->width, 8);
  const HttpResponse unseen = Fetch("/other");
  EXPECT_TRUE(unseen.networkError);
  EXPECT_FALSE(Logged("answering GET " + shop.Url("/other")));
}

TEST_F(CachingClientTest, ShopThatNeverAnswersOrCannotBeFoundIsAnsweredFromTheCache) {
  RawServer silent;
  silent.On("/slow", silent.Silent());
  silent.Start();
  Reconnect({.stallTimeout = std::chrono::seconds(1)});
  // The second address's host lies in a name space kept for names that never resolve.
  for (const std::string& url : {silent.Url("/slow"), std::string("http://nohost.invalid/product")}) {
    SCOPED_TRACE(url);
    HttpCache({temp.Path()}).Store("GET", url, Answer("answer of an earlier run", {{"ETag", "\"v1\""}}));
    log.Clear();
    const HttpResponse response = Fetch(HttpRequest::Get(url));
    EXPECT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.text, "answer of an earlier run");
    EXPECT_TRUE(Logged("); answering GET " + url + " from the cache."));
  }
  ASSERT_EQ(silent.Seen().size(), 1u);
  EXPECT_TRUE(silent.Seen()[0].HasHeader("If-None-Match"));  // it was asked, and said nothing
  silent.Stop();
}

TEST_F(CachingClientTest, AuthorizationIsNeitherKeyNorStored) {
  std::random_device random;
  const std::string first = "Basic " + std::to_string(random()) + "Zm9v", second = "Basic " + std::to_string(random());
  ASSERT_FALSE(Fetch("/product", first).Failed());
  EXPECT_EQ(Everything(temp.Path()).find(first), std::string::npos);
  EXPECT_EQ(Everything(temp.Path()).find("Zm9v"), std::string::npos);
  // Another account asks for the same address: the same entry answers.
  FailWith(503);
  EXPECT_EQ(Fetch("/product", second).text, "answer of product");
}

}  // namespace
// The picture on the wall that the cache kept is decoded while the shop is asked whether it is
// current: "not modified" or a failing shop shows it without a decode after the answer, a changed
// one shows the new picture.
TEST_F(CachingClientTest, KeptPictureOnTheWallIsDecodedWhileTheShopIsAsked) {
  struct Case {
    const char* name;
    const char* version;
    int failWith;
    int width;
  } cases[] = {{"not modified", "v1", 0, 8}, {"the shop fails", "v1", 503, 8}, {"changed", "v2", 0, 16}};
  int arrived = 0;  // at the gate, which counts across the cases
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    auto counted = std::make_shared<std::atomic<int>>(0);
    CurlHttpOptions options;
    options.decodeTexture = [this, counted](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
      ++*counted;
      decodes.Arrive();
      return DecodeTexture(bytes, limits);
    };
    options.cache = HttpCacheOptions{folder.Path()};
    engine.GetServices().http = client = std::make_shared<CurlHttpClient>(engine.Queue(), std::move(options));
    decodes.Open();  // counts, never holds
    {
      std::lock_guard lock(mutex);
      version = "v1";
      failWith = 0;
      decodesBeforeAnswer = 0;
    }
    auto picture = [&] {
      auto request = HttpRequest::GetTexture(shop.Url("/art.png"));
      request->AllowPreview();
      return Fetch(request);
    };
    ASSERT_TRUE(picture().texture);
    ASSERT_EQ(counted->load(), 1);
    ++arrived;
    {
      std::lock_guard lock(mutex);
      version = c.version;
      failWith = c.failWith;
      decodesBeforeAnswer = c.failWith ? 0 : arrived + 1;  // the kept picture's decode has begun
    }
    const HttpResponse again = picture();
    ASSERT_TRUE(again.texture) << again.error;
    EXPECT_EQ(again.texture->width, c.width);
    EXPECT_TRUE(HasQuadrants(*again.texture, 8));
    // The kept picture is decoded once, early, whatever the answer; a changed one once more.
    EXPECT_EQ(counted->load(), c.width == 8 ? 2 : 3);
    arrived += counted->load() - 1;
  }
}

// The kept picture is still shown when the decoding thread was busy with another picture as the
// shop's answer came, and the transfer had ended before its early decode began.
TEST_F(CachingClientTest, KeptPictureIsShownWhenItsDecodeBeginsAfterTheAnswer) {
  auto held = std::make_shared<Gate>();
  auto hold = std::make_shared<std::atomic<bool>>(false);
  CurlHttpOptions options;
  options.decodeTexture = [held, hold](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
    if (hold->exchange(false)) held->Arrive();  // the first decode after `hold` waits at the gate
    return DecodeTexture(bytes, limits);
  };
  Reconnect(std::move(options));
  auto wallPicture = [&] {
    auto request = HttpRequest::GetTexture(shop.Url("/art.png"));
    request->AllowPreview();
    return request;
  };
  ASSERT_TRUE(Fetch(wallPicture()).texture);

  // Another picture's decode holds the thread; then the shop fails and the kept one is the answer.
  *hold = true;
  auto other = std::make_shared<std::optional<HttpResponse>>();
  requester->StartTask(FetchTask(HttpRequest::GetTexture(shop.Url("/other.png")), *client, other));
  ASSERT_TRUE(held->WaitForArrival());
  FailWith(503);
  auto kept = std::make_shared<std::optional<HttpResponse>>();
  requester->StartTask(FetchTask(wallPicture(), *client, kept));
  ASSERT_TRUE(StepUntil(engine, [&] { return Logged("answering GET " + shop.Url("/art.png")); }));
  held->Open();
  ASSERT_TRUE(StepUntil(engine, [&] { return kept->has_value() && other->has_value(); }));
  ASSERT_TRUE((*kept)->texture) << (*kept)->error;
  EXPECT_EQ((*kept)->texture->width, 8);
}

}  // namespace Pelmora::Platform::Desktop
