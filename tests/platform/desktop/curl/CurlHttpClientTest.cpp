/*
 * Drives the curl-based HTTP client against a loopback server in the same process, checking
 * requests, errors, text conversion, limits, aborts, picture decoding and previews. The fixture
 * registers the server's routes, starts it, loads a scene whose component owns request tasks and
 * installs a client in the engine. Work done on other threads is delivered when the test steps the
 * engine, so waiting means stepping until a condition holds. Gates park a server handler or a
 * decoder at a known point, which turns races into fixed orders. The served body and the seen
 * headers are shared with the server's threads under one mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>

#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/image/JpegStreamDecoder.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"

namespace Pelmora::Platform::Desktop {
namespace {

using namespace Pelmora::Testing;
using namespace std::chrono_literals;

// An authorization value made fresh for each run, so that no credential is written down
// anywhere; it must never show up in an error text.
const std::string& Authorization() {
  // Built on the first call and kept for the whole process, so the value a test sets and the value
  // it later compares or searches for are the same string.
  static const std::string value = [] {
    std::random_device random;
    // These six characters are what the tests cut off with substr(6): they search error texts for
    // the 24 random characters alone, so a leak without the scheme word is found too.
    std::string token = "Basic ";
    for (int i = 0; i < 24; ++i)
      token += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[random() % 62];
    return token;
  }();
  return value;
}

// Has no behaviour of its own. It exists to own the tasks that Begin starts, so that unloading its
// scene destroys them together with the requests they hold.
class Requester : public Component {};

using Slot = std::shared_ptr<std::optional<HttpResponse>>;

// The request and the slot are taken by value, so the coroutine keeps its own share of both while
// suspended; the client is only referenced. The slot is filled after the await resumes, so a task
// destroyed while waiting leaves it empty, which is how a test tells an abort from a completion.
Task<> FetchTask(std::shared_ptr<HttpRequest> request, HttpClient& client, Slot out) {
  co_await request->Send(client);
  *out = request->Response();
}

class CurlHttpClientTest : public ::testing::Test {
 protected:
  CurlHttpClientTest() {
    auto& s = loopback.server;
    // Handlers run on the server's threads, so the headers are stored under the mutex and tests
    // take the same lock before reading them.
    s.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      seen = req.headers;
      res.set_content("hello", "text/plain");
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("status body", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo"); });
    s.Get("/serve", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.set_content(servedBody, servedType.c_str());
    });
    s.Get("/chunked", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // The provider runs after the handler has returned and released the lock, so it captures its
      // own copy of the body. Each call writes at most 1000 bytes: 4001 bytes go out as four full
      // pieces and one single byte, and the call at offset 4000 ends the answer.
      res.set_chunked_content_provider("text/plain", [body = servedBody](size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
        if (offset + 1000 >= body.size()) sink.done();
        return true;
      });
    });
    s.Get("/dribble", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // Not a text type: the server would compress text, and hold it back to do so.
      res.set_chunked_content_provider("image/png", [body = servedBody](size_t offset, httplib::DataSink& sink) {
        // The pause comes before each piece of 100 bytes, so the client sees regular gaps of 150
        // ms, well under the one second of silence that the stall test allows.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sink.write(body.data() + offset, std::min<size_t>(100, body.size() - offset));
        if (offset + 100 >= body.size()) sink.done();
        return true;
      });
    });
    // The served body in sixteen parts 15 ms apart, as a slow line brings a picture.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      auto body = std::make_shared<const std::string>(servedBody);
      // The added 1 rounds the part size up so that no seventeenth part is left over, and keeps it
      // above zero for an empty body. A body of 1610 bytes gives parts of 101: fifteen full ones
      // and a last one of 95.
      AnswerSlowly(res, body, servedType.c_str(), body->size() / 16 + 1, 15ms);
    });
    s.Get("/headers", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-WP-TotalPages", "7");
      res.set_header("X-WP-Total", "65");
      res.set_content("[]", "application/json");
    });
    s.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      // The handler waits here until a test opens the gate, so the client has a request that
      // reached the server and has had no byte of an answer.
      hold.Arrive();
      res.set_content("late", "text/plain");
    });
    loopback.Start();
    engine.Catalogue().Add(
        "S", [this](Scene& scene) { requester = &scene.CreateRoot("Requester").AddComponent<Requester>(); });
    engine.Catalogue().Add("Other", [](Scene&) {});
    engine.LoadScene("S");
    UseClient();
  }
  // Runs before any member is destroyed. A test may end with the gate still closed, as the one
  // with the silent server does, and the handler waiting there has to be released before the
  // server can stop.
  ~CurlHttpClientTest() override { hold.Open(); }

  // The engine owns the client, as in a run; the fixture only points at it.
  void UseClient(CurlHttpOptions options = {}) {
    // The plain pointer is taken before ownership moves to the engine. Installing a client
    // replaces the previous one, so a test calls this before it starts the transfers it wants to
    // observe, and `client` is valid only while the engine keeps that client.
    auto owned = std::make_shared<CurlHttpClient>(engine.Queue(), std::move(options));
    client = owned.get();
    engine.GetServices().http = std::move(owned);
  }

  void Serve(std::string type, std::string body) {
    std::lock_guard lock(mutex);
    servedType = std::move(type);
    servedBody = std::move(body);
  }

  Slot Begin(std::shared_ptr<HttpRequest> request) {
    auto slot = std::make_shared<std::optional<HttpResponse>>();
    requester->StartTask(FetchTask(std::move(request), *client, slot));
    return slot;
  }

  HttpResponse Fetch(std::shared_ptr<HttpRequest> request) {
    Slot slot = Begin(std::move(request));
    // Stepping the engine is what lets the completion arrive. The check is not a fatal one because
    // the function returns a value; when nothing comes, the caller gets a default response and its
    // own checks go on. With a preview allowed, this returns at the first completion, which may be
    // the preview.
    EXPECT_TRUE(StepUntil(engine, [&] { return slot->has_value(); })) << "no completion";
    return slot->value_or(HttpResponse{});
  }
  HttpResponse Fetch(const std::string& path) { return Fetch(HttpRequest::Get(loopback.Url(path))); }

  // The completion of a request that was started last, so earlier ones had every chance to call back.
  void RunUntilAFreshRequestCompletes() { EXPECT_FALSE(Fetch("/echo").Failed()); }

  LoopbackServer loopback;  // declared first: it stops after the engine let go of every transfer
  Gate hold;
  std::mutex mutex;
  httplib::Headers seen;
  std::string servedType, servedBody;

  Engine engine;
  Requester* requester = nullptr;
  CurlHttpClient* client = nullptr;
};

// --- Requests and responses ---

TEST_F(CurlHttpClientTest, RequestHeadersReachTheServerAsSet) {
  auto request = HttpRequest::Get(loopback.Url("/echo"));
  request->SetRequestHeader("AUTHORIZATION", Authorization());
  request->SetRequestHeader("X-Spaces", "a  b ,c");
  const HttpResponse response = Fetch(request);

  EXPECT_FALSE(response.Failed()) << response.error;
  EXPECT_EQ(response.responseCode, 200);
  EXPECT_EQ(response.text, "hello");
  EXPECT_EQ(response.error, "");
  std::lock_guard lock(mutex);
  // The server's header map ignores case when it looks up a name, so finding the entry says
  // nothing about how the name was sent. That takes the comparison with the stored key below.
  ASSERT_EQ(seen.count("AUTHORIZATION"), 1u);
  EXPECT_EQ(seen.find("AUTHORIZATION")->first, "AUTHORIZATION");  // the name's case is kept too
  EXPECT_EQ(seen.find("AUTHORIZATION")->second, Authorization());
  EXPECT_EQ(seen.find("X-Spaces")->second, "a  b ,c");
  EXPECT_EQ(seen.find("User-Agent")->second, CurlHttpOptions{}.userAgent);
}

TEST_F(CurlHttpClientTest, StatusDecidesBetweenSuccessAndHttpError) {
  struct Case {
    const char* path;
    long code;
    bool httpError;
    const char* error;
    const char* text;
  } cases[] = {
      {"/status/200", 200, false, "", "status body"},
      {"/status/404", 404, true, "HTTP/1.1 404 Not Found", "status body"},
      {"/status/500", 500, true, "HTTP/1.1 500 Internal Server Error", "status body"},
      {"/status/403", 403, true, "HTTP/1.1 403 Forbidden", "status body"},
      {"/moved", 200, false, "", "hello"},  // redirects are followed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A status of 400 or above still counts as an answer: the body is delivered and networkError
    // stays false, while the error text is the status line. For the redirect, the code and the
    // body are those of the final page, not of the hop.
    const HttpResponse response = Fetch(c.path);
    EXPECT_EQ(response.responseCode, c.code);
    EXPECT_EQ(response.httpError, c.httpError);
    EXPECT_FALSE(response.networkError);
    EXPECT_EQ(response.error, c.error);
    EXPECT_EQ(response.text, c.text);
  }
}

TEST_F(CurlHttpClientTest, RefusedConnectionIsANetworkErrorWithoutTheHeaderValues) {
  RefusingPort nobody;
  auto request = HttpRequest::Get(nobody.Url("/products/1"));
  request->SetRequestHeader("AUTHORIZATION", Authorization());
  const HttpResponse response = Fetch(request);

  EXPECT_TRUE(response.networkError);
  EXPECT_FALSE(response.httpError);
  // No answer was received, so there is no status to report; zero together with networkError sets
  // this apart from an HTTP error.
  EXPECT_EQ(response.responseCode, 0);
  EXPECT_NE(response.error.find("Couldn't connect to server"), std::string::npos) << response.error;
  EXPECT_EQ(response.error.find(Authorization().substr(6)), std::string::npos) << response.error;
}

TEST_F(CurlHttpClientTest, AMalformedHeaderFailsTheRequestWithoutShowingTheValue) {
  auto request = HttpRequest::Get(loopback.Url("/echo"));
  // The line break would end this header and begin a second one. The request has to fail as a
  // whole, and since the fixture is new for each test, `seen` can hold X-Injected only if this
  // request got through.
  request->SetRequestHeader("AUTHORIZATION", Authorization() + "\r\nX-Injected: 1");
  const HttpResponse response = Fetch(request);
  EXPECT_TRUE(response.networkError);
  EXPECT_FALSE(response.error.empty());
  EXPECT_EQ(response.error.find(Authorization().substr(6)), std::string::npos) << response.error;
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.count("X-Injected"), 0u);
}

// Some expected bytes, traced: E9 is é in ISO-8859-1 and becomes C3 A9; 80 is the euro sign in
// windows-1252 and becomes E2 82 AC; a byte that fits no character becomes EF BF BD, the
// replacement character. The UTF-16 body is given with its length of 6 because it contains zero
// bytes, and "a\xFF" is split from "b" because b would be read as another hex digit of the escape.
TEST_F(CurlHttpClientTest, BodyTextIsConvertedToUtf8FromItsDeclaredCharacterSet) {
  struct Case {
    const char* contentType;
    std::string body;
    HttpRequestKind kind;
    std::string expected;
  } cases[] = {
      {"text/plain; charset=ISO-8859-1", "caf\xE9 \xA3", HttpRequestKind::Text, "caf\xC3\xA9 \xC2\xA3"},
      {"application/json; Charset=\"iso-8859-1\"", "\"\xE9t\xE9\"", HttpRequestKind::Text, "\"\xC3\xA9t\xC3\xA9\""},
      {"text/html; charset=windows-1252; x=y", "\x80", HttpRequestKind::Text, "\xE2\x82\xAC"},
      {"text/plain", "caf\xC3\xA9", HttpRequestKind::Text, "caf\xC3\xA9"},  // none declared: UTF-8
      {"text/plain; charset=utf-8", "caf\xC3\xA9", HttpRequestKind::Text, "caf\xC3\xA9"},
      {"text/plain; charset=us-ascii",
       "a\xFF"
       "b",
       HttpRequestKind::Text,
       "a\xEF\xBF\xBD"
       "b"},                                                                              // invalid byte
      {"application/json", "\"caf\xE9\"", HttpRequestKind::Text, "\"caf\xEF\xBF\xBD\""},  // no set: UTF-8, mended
      {"text/plain; charset=UTF-8", "ab\xC3", HttpRequestKind::Text, "ab\xEF\xBF\xBD"},   // cut off at the end
      {"text/plain; charset=ISO-8859-1", "caf\xE9", HttpRequestKind::Bytes, "caf\xE9"},   // raw, untouched
      // A leading byte-order mark goes, whatever the set; one further on is text.
      {"application/json", "\xEF\xBB\xBF{\"a\": 1}", HttpRequestKind::Text, "{\"a\": 1}"},
      {"application/json; charset=utf-8", "\xEF\xBB\xBF[\xEF\xBB\xBF]", HttpRequestKind::Text, "[\xEF\xBB\xBF]"},
      {"application/json; charset=UTF-16LE", std::string("\xFF\xFE[\0]\0", 6), HttpRequestKind::Text, "[]"},
      {"application/json", "\xEF\xBB\xBF{}", HttpRequestKind::Bytes, "\xEF\xBB\xBF{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    Serve(c.contentType, c.body);
    auto request = HttpRequest::Get(loopback.Url("/serve"));
    // The bytes kind skips both the conversion and the removal of a byte-order mark, so its
    // expected text equals the served body.
    if (c.kind == HttpRequestKind::Bytes)
      request = std::make_shared<HttpRequest>(HttpRequestData{loopback.Url("/serve"), {}, HttpRequestKind::Bytes});
    const HttpResponse response = Fetch(request);
    EXPECT_FALSE(response.Failed()) << response.error;
    EXPECT_EQ(response.text, c.expected);
  }
}

TEST_F(CurlHttpClientTest, BodyOverTheLimitFailsWithTheLimitInItsText) {
  // The limit is inclusive: 4001 bytes fail and 4000 pass. Both routes are needed because a body
  // with a declared length can be refused from its header, while a chunked one can only be counted
  // as it arrives. A body that fails leaves no partial text behind.
  UseClient({.maxBodyBytes = 4000});
  Serve("text/plain", std::string(4001, 'x'));
  for (const char* path : {"/serve", "/chunked"}) {  // size announced up front, and not
    SCOPED_TRACE(path);
    const HttpResponse response = Fetch(path);
    EXPECT_TRUE(response.networkError);
    EXPECT_FALSE(response.httpError);
    EXPECT_EQ(response.error, "Response body exceeds the limit of 4000 bytes.");
    EXPECT_EQ(response.text, "");
  }
  Serve("text/plain", std::string(4000, 'x'));
  EXPECT_EQ(Fetch("/chunked").text.size(), 4000u);
}

TEST_F(CurlHttpClientTest, ResponseHeadersAreReadableByName) {
  const HttpResponse response = Fetch("/headers");
  EXPECT_EQ(response.Header("X-WP-TotalPages"), "7");
  // Names are matched without regard to case, and a header that was not sent gives nullopt rather
  // than an empty string.
  EXPECT_EQ(response.Header("x-wp-total"), "65");
  EXPECT_EQ(response.Header("Content-Type"), "application/json");
  EXPECT_EQ(response.Header("X-Absent"), std::nullopt);
}

// A transfer ends on silence, not on its length: a picture that keeps arriving on a slow line
// is not cut off, a server that accepts and never answers is given up on.
TEST_F(CurlHttpClientTest, SlowButMovingDownloadFinishesAndASilentServerIsGivenUpOn) {
  // One second lies between the 150 ms gap of the moving download and its total of 1.8 s, so a
  // limit on the whole duration would fail the first half of the test and a limit on silence does
  // not.
  UseClient({.stallTimeout = 1s});
  const std::string body(12 * 100, 'x');
  Serve("text/plain", body);
  const auto started = std::chrono::steady_clock::now();
  const HttpResponse slow = Fetch("/dribble");  // 100 bytes every 150 ms: 1.8 s in all
  EXPECT_FALSE(slow.Failed()) << slow.error;
  EXPECT_EQ(slow.text, body);
  // Proves that the download really outlasted the timeout; had it finished sooner, its success
  // would show nothing.
  EXPECT_GT(std::chrono::steady_clock::now() - started, 1s);

  const HttpResponse silent = Fetch("/hold");
  EXPECT_TRUE(silent.networkError);
  EXPECT_NE(silent.error.find("too slow"), std::string::npos) << silent.error;
  EXPECT_EQ(silent.error.find(Authorization()), std::string::npos);
}

// --- Aborting ---

TEST_F(CurlHttpClientTest, DestroyedTransferNeverCallsBack) {
  int calls = 0;
  // Started on the client directly, without a task, so that the test holds the transfer handle
  // itself and decides when to destroy it.
  auto transfer = client->Start({loopback.Url("/hold"), {}, HttpRequestKind::Text}, [&](HttpResponse) { ++calls; });
  // Waiting until the server has the request makes sure the abort hits a transfer under way and
  // not one that has yet to start.
  ASSERT_TRUE(hold.WaitForArrival());
  transfer.reset();
  hold.Open();
  RunUntilAFreshRequestCompletes();
  EXPECT_EQ(calls, 0);
}

TEST_F(CurlHttpClientTest, TransferDestroyedAfterItsCompletionWasPostedNeverCallsBack) {
  int calls = 0;
  auto transfer = client->Start({loopback.Url("/echo"), {}, HttpRequestKind::Text}, [&](HttpResponse) { ++calls; });
  // Without running a frame, wait until the worker has posted the completion to the queue.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (engine.Queue().Empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The completion now sits in the queue but has not run. Destroying the handle has to cancel that
  // too, which the next step would show by running the callback. The deadline turns a missing
  // completion into a failure instead of a hang.
  ASSERT_FALSE(engine.Queue().Empty());
  transfer.reset();
  engine.Step();
  EXPECT_EQ(calls, 0);
}

TEST_F(CurlHttpClientTest, DestroyingTheTaskThatHoldsTheRequestIsSafe) {
  Slot slot = Begin(HttpRequest::Get(loopback.Url("/hold")));
  ASSERT_TRUE(hold.WaitForArrival());
  engine.LoadScene("Other");  // destroys the requester, its task and the request in it
  engine.Step();
  hold.Open();
  // The requester was destroyed with its scene, so loading the scene again is what gives Fetch a
  // component to start tasks on. The test's own share of the slot outlives the task and can still
  // be checked.
  engine.LoadScene("S");
  engine.Step();
  RunUntilAFreshRequestCompletes();
  EXPECT_FALSE(slot->has_value());
}

TEST_F(CurlHttpClientTest, DestroyingTheClientAbortsWhatIsInFlight) {
  int calls = 0;
  auto transfer = client->Start({loopback.Url("/hold"), {}, HttpRequestKind::Text}, [&](HttpResponse) { ++calls; });
  ASSERT_TRUE(hold.WaitForArrival());
  // The gate is still closed here, so the client has to go without waiting for the server's
  // answer. The plain pointer is cleared with it, and the frames run afterwards give a completion
  // left in the queue the chance to show itself.
  engine.GetServices().http.reset();
  client = nullptr;
  hold.Open();
  engine.RunFrames(3);
  transfer.reset();  // outliving its client is allowed
  EXPECT_EQ(calls, 0);
}

// --- Textures ---

TEST_F(CurlHttpClientTest, PicturesArriveDecodedToTheirSizeAndPixels) {
  // PNG and GIF keep the flat colours exactly, hence no tolerance; JPEG is lossy and may be off by
  // a little. The served type names no real format, so all three have to be recognised by their
  // bytes.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int tolerance;
  } cases[] = {
      {"png", EncodePng(Quadrants(64, 48)), 0},
      {"jpeg", EncodeJpeg(Quadrants(64, 48)), 6},
      {"gif", QuadrantsGif(64, 48), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve("image/whatever", std::string(c.bytes.begin(), c.bytes.end()));
    auto request = HttpRequest::GetTexture(loopback.Url("/serve"));
    request->SetRequestHeader("Accept", "image/*");
    const HttpResponse response = Fetch(request);
    ASSERT_FALSE(response.Failed()) << response.error;
    ASSERT_TRUE(response.texture);
    EXPECT_EQ(response.texture->width, 64);
    EXPECT_EQ(response.texture->height, 48);
    EXPECT_TRUE(HasQuadrants(*response.texture, c.tolerance));
  }
}

TEST_F(CurlHttpClientTest, LargeJpegArrivesWithinTheMaxSideWithItsProportions) {
  const auto jpeg = EncodeJpeg(Quadrants(6000, 4000), 80);
  Serve("image/jpeg", std::string(jpeg.begin(), jpeg.end()));
  const HttpResponse response = Fetch(HttpRequest::GetTexture(loopback.Url("/serve")));
  ASSERT_TRUE(response.texture) << response.error;
  const Texture& t = *response.texture;
  // The longer side has to end between half the limit and the limit. A 6000x4000 picture halved to
  // 3000x2000 fits, and its height matches 3000 * 4000 / 6000; one pixel is allowed for rounding.
  EXPECT_LE(std::max(t.width, t.height), 4096);
  EXPECT_GE(std::max(t.width, t.height), 2048);  // reduced, not thrown away
  EXPECT_NEAR(t.height, t.width * 4000.0 / 6000.0, 1.0);
  EXPECT_TRUE(HasQuadrants(t, 6));
}

TEST_F(CurlHttpClientTest, BodyThatIsNoPictureFailsTheTextureRequest) {
  Serve("image/png", "<html>not a picture</html>");
  const HttpResponse corrupt = Fetch(HttpRequest::GetTexture(loopback.Url("/serve")));
  // The HTTP exchange succeeded, so the code stays 200 and httpError false; a body that cannot be
  // decoded is reported through networkError. In the 404 below, the status line is the error, not
  // a complaint about the format of its body.
  EXPECT_TRUE(corrupt.networkError);
  EXPECT_FALSE(corrupt.httpError);
  EXPECT_EQ(corrupt.responseCode, 200);
  EXPECT_FALSE(corrupt.texture);
  EXPECT_NE(corrupt.error.find("Unsupported picture format"), std::string::npos) << corrupt.error;

  const HttpResponse missing = Fetch(HttpRequest::GetTexture(loopback.Url("/status/404")));
  EXPECT_TRUE(missing.httpError);
  EXPECT_FALSE(missing.networkError);
  EXPECT_EQ(missing.error, "HTTP/1.1 404 Not Found");
  EXPECT_FALSE(missing.texture);
}

TEST_F(CurlHttpClientTest, PictureIsDecodedOnTheWorkerBeforeCompletionIsDelivered) {
  struct Record {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
  };
  // Shared, because the decoder copied into the client's options may be in use on another thread.
  // The lock covers only the note of the thread's id, not the decoding itself.
  auto record = std::make_shared<Record>();
  CurlHttpOptions options;
  options.decodeTexture = [record](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
    {
      std::lock_guard lock(record->mutex);
      record->threads.push_back(std::this_thread::get_id());
    }
    return DecodeTexture(bytes, limits);
  };
  UseClient(std::move(options));
  const auto png = EncodePng(Quadrants(32, 32));
  Serve("image/png", std::string(png.begin(), png.end()));

  std::size_t decodesAtCompletion = 0;
  std::shared_ptr<const Texture> texture;
  auto transfer = client->Start({loopback.Url("/serve"), {}, HttpRequestKind::Texture}, [&](HttpResponse response) {
    std::lock_guard lock(record->mutex);
    // Counted inside the callback: a count taken after the wait could not tell whether the decode
    // came before the delivery.
    decodesAtCompletion = record->threads.size();
    texture = response.texture;
  });
  ASSERT_TRUE(StepUntil(engine, [&] { return texture != nullptr; }));

  EXPECT_EQ(decodesAtCompletion, 1u);
  std::lock_guard lock(record->mutex);
  ASSERT_EQ(record->threads.size(), 1u);
  EXPECT_NE(record->threads[0], std::this_thread::get_id());  // this thread runs the frame loop
}

TEST_F(CurlHttpClientTest, TransfersGoOnWhileAPictureIsBeingDecoded) {
  auto decoding = std::make_shared<Gate>();
  CurlHttpOptions options;
  options.decodeTexture = [decoding](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
    decoding->Arrive();  // held here until the text answer has come in
    return DecodeTexture(bytes, limits);
  };
  UseClient(std::move(options));
  const auto png = EncodePng(Quadrants(16, 16));
  Serve("image/png", std::string(png.begin(), png.end()));

  std::shared_ptr<const Texture> texture;
  auto picture = client->Start({loopback.Url("/serve"), {}, HttpRequestKind::Texture},
                               [&](HttpResponse response) { texture = response.texture; });
  ASSERT_TRUE(decoding->WaitForArrival());
  // This answer comes in while the decoder is still blocked at the gate, so decoding cannot be
  // holding up the thread that moves data. The missing texture confirms that the gate has not been
  // passed.
  EXPECT_EQ(Fetch("/echo").text, "hello");
  EXPECT_FALSE(texture);

  decoding->Open();
  ASSERT_TRUE(StepUntil(engine, [&] { return texture != nullptr; }));
  EXPECT_EQ(texture->width, 16);
}

TEST_F(CurlHttpClientTest, AbortedPictureIsNotDecoded) {
  auto decodes = std::make_shared<std::atomic<int>>(0);
  auto first = std::make_shared<Gate>();
  CurlHttpOptions options;
  options.decodeTexture = [decodes, first](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
    // Only the first decode stops at the gate; later ones just count. The counter is atomic
    // because the decoder and the test read and change it on different threads.
    if (++*decodes == 1) first->Arrive();
    return DecodeTexture(bytes, limits);
  };
  UseClient(std::move(options));
  const auto png = EncodePng(Quadrants(16, 16));
  Serve("image/png", std::string(png.begin(), png.end()));

  // The first picture holds the decoder while the second one arrives and is dropped.
  auto held = client->Start({loopback.Url("/serve"), {}, HttpRequestKind::Texture}, [](HttpResponse) {});
  ASSERT_TRUE(first->WaitForArrival());
  bool secondDelivered = false;
  auto dropped = client->Start({loopback.Url("/serve"), {}, HttpRequestKind::Texture},
                               [&](HttpResponse) { secondDelivered = true; });
  // Aborted once its body is most likely queued for decoding; if it is still in transfer, the
  // network thread drops it instead. Either way it is never decoded nor delivered.
  RunUntilAFreshRequestCompletes();
  dropped.reset();
  first->Open();
  bool thirdDelivered = false;
  auto third = client->Start({loopback.Url("/serve"), {}, HttpRequestKind::Texture},
                             [&](HttpResponse) { thirdDelivered = true; });
  // Waiting for a later picture gives the dropped one its chance to be decoded and delivered. Had
  // it been decoded, the count would be 3.
  ASSERT_TRUE(StepUntil(engine, [&] { return thirdDelivered; }));
  EXPECT_FALSE(secondDelivered);
  EXPECT_EQ(decodes->load(), 2);  // the first and the third
}

// --- Previews ---

// What a request that allows a preview was told, in order: "preview WxH of FWxFH", "texture WxH"
// or "error TEXT".
std::string Described(const HttpResponse& r) {
  auto size = [](const Texture& t) { return std::to_string(t.width) + "x" + std::to_string(t.height); };
  // Failure is looked at first, and a missing texture before its size is read. A preview also
  // names the full size it announces, so a test can compare that with the texture that follows.
  if (r.Failed()) return "error " + r.error;
  if (!r.texture) return "nothing";
  if (r.preview)
    return "preview " + size(*r.texture) + " of " + std::to_string(r.fullWidth) + "x" + std::to_string(r.fullHeight);
  return "texture " + size(*r.texture);
}

// A preview of what has come shows the top of the picture; the rest is still on its way.
::testing::AssertionResult HasTopQuadrants(const Texture& t) {
  // Samples a quarter and three quarters across, an eighth of the way down: for a preview of
  // 376x251 these are (94, 31) and (282, 31). Both lie high in the upper half, the part that
  // arrives first, so the lower quadrants are left unchecked.
  const Rgba left = PixelAt(t, t.width / 4, t.height / 8), right = PixelAt(t, t.width * 3 / 4, t.height / 8);
  if (Near(left, kTopLeft, 40) && Near(right, kTopRight, 40)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the top of the preview is not the picture's";
}

// Options whose texture decodes go through `gate` first, the one of a body that is still
// arriving decoded as it comes.
CurlHttpOptions Gated(std::shared_ptr<Gate> gate) {
  CurlHttpOptions options;
  // Both ways to the full texture are gated, since a body may be decoded whole or while it
  // arrives. The preview decoder is left as it is, so a preview can come through while the gate is
  // closed.
  options.decodeTexture = [gate](const PictureBytes& bytes, const TextureDecodeOptions& limits) {
    gate->Arrive();
    return DecodeTexture(bytes, limits);
  };
  options.decodeTextureStream = [gate](ByteStream& bytes, const TextureDecodeOptions& limits) {
    gate->Arrive();
    return DecodeJpegStreamInProcess(bytes, limits);
  };
  return options;
}

TEST_F(CurlHttpClientTest, OnlyALargeJpegOnASlowLineComesFirstAsAPreview) {
  // Previews are an eighth of the file's size, rounded up: 3001 / 8 = 375.1 gives 376, and 2001 /
  // 8 = 250.1 gives 251. The full size a preview announces is that of the texture to come, not of
  // the file: the 6000x4000 picture previews at 750x500 but announces 3000x2000.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* path;
    std::vector<std::string> told;
  } cases[] = {
      // 1/8 rounds up: the preview's proportions are not quite the picture's.
      {"large jpeg", EncodeJpeg(Quadrants(3001, 2001)), "/slow", {"preview 376x251 of 3001x2001", "texture 3001x2001"}},
      {"jpeg reduced to the max side",
       EncodeJpeg(Quadrants(6000, 4000), 80),
       "/slow",
       {"preview 750x500 of 3000x2000", "texture 3000x2000"}},
      // All there at once (loopback, the cache): a preview would show nothing sooner.
      {"large jpeg at once", EncodeJpeg(Quadrants(3001, 2001)), "/serve", {"texture 3001x2001"}},
      {"small jpeg", EncodeJpeg(Quadrants(2000, 1000)), "/slow", {"texture 2000x1000"}},
      {"large png", EncodePng(Quadrants(3000, 2000)), "/slow", {"texture 3000x2000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The texture waits until the preview has come, so a busy machine cannot reorder the two.
    auto textureGate = std::make_shared<Gate>();
    UseClient(Gated(textureGate));
    Serve("image/whatever", std::string(c.bytes.begin(), c.bytes.end()));
    std::vector<std::string> told;
    std::vector<std::shared_ptr<const Texture>> textures;
    auto transfer = client->Start({loopback.Url(c.path), {}, HttpRequestKind::Texture, true}, [&](HttpResponse r) {
      told.push_back(Described(r));
      textures.push_back(r.texture);
    });
    // Where a preview is expected, the texture stays gated until it has come. Where only the
    // texture is expected, waiting here would never end well, because nothing is delivered until
    // the gate opens.
    if (c.told.size() > 1) {
      ASSERT_TRUE(StepUntil(engine, [&] { return !told.empty(); }));
    }
    textureGate->Open();
    ASSERT_TRUE(StepUntil(engine, [&] { return told.size() == c.told.size(); }));
    // An extra completion would arrive in this time and make the lists differ.
    RunUntilAFreshRequestCompletes();
    EXPECT_EQ(told, c.told);
    for (std::size_t i = 0; i < textures.size(); ++i) {
      if (!textures[i]) continue;
      // Only the last picture is the full one and has all four quadrants. With two deliveries,
      // index 0 is the preview; with one, index 0 is already the full texture.
      const bool preview = i + 1 < textures.size();
      EXPECT_TRUE(preview ? HasTopQuadrants(*textures[i]) : HasQuadrants(*textures[i], 40));
    }
  }
}

// The two decodes end in either order, either one failing: the caller never gets a preview after
// the texture, and a preview it got is followed by the texture or the reason there is none.
TEST_F(CurlHttpClientTest, PreviewAndTextureEndInEitherOrder) {
  // Two rules show in the expected lists. A texture that succeeds first makes the preview
  // pointless, so it is dropped, but a texture that fails first waits for the preview, and its
  // error is told after it. A failed preview is not reported at all.
  struct Case {
    const char* name;
    bool previewFirst, previewFails, textureFails;
    std::vector<std::string> told;
  } cases[] = {
      {"preview first", true, false, false, {"preview 376x251 of 3001x2001", "texture 3001x2001"}},
      {"texture first", false, false, false, {"texture 3001x2001"}},
      {"texture fails after the preview", true, false, true, {"preview 376x251 of 3001x2001", "error broken"}},
      {"texture fails before the preview", false, false, true, {"preview 376x251 of 3001x2001", "error broken"}},
      {"preview fails", true, true, false, {"texture 3001x2001"}},
      {"both fail", false, true, true, {"error broken"}},
  };
  const auto jpeg = EncodeJpeg(Quadrants(3001, 2001));
  Serve("image/jpeg", std::string(jpeg.begin(), jpeg.end()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto previewGate = std::make_shared<Gate>(), textureGate = std::make_shared<Gate>();
    auto returned = std::make_shared<std::atomic<int>>(0);
    // Wraps a decoder so that it waits at its gate, may fail with "broken", and counts itself once
    // it has a result. The first parameter is generic because the preview decoder takes a span of
    // bytes and the other a stream.
    auto held = [returned](std::shared_ptr<Gate> gate, bool fails, auto decode) {
      return [=](auto&& bytes, const TextureDecodeOptions& limits) {
        gate->Arrive();
        TextureDecodeResult result = fails ? TextureDecodeResult(Unexpected("broken")) : decode(bytes, limits);
        ++*returned;
        return result;
      };
    };
    CurlHttpOptions options;
    options.decodePreview = held(previewGate, c.previewFails, [](std::span<const std::uint8_t> bytes, auto& limits) {
      return DecodeJpegPreview(bytes, limits);
    });
    options.decodeTextureStream = held(textureGate, c.textureFails, [](ByteStream& bytes, auto& limits) {
      return DecodeJpegStreamInProcess(bytes, limits);
    });
    UseClient(std::move(options));

    std::vector<std::string> told;
    auto transfer = client->Start({loopback.Url("/slow"), {}, HttpRequestKind::Texture, true},
                                  [&](HttpResponse r) { told.push_back(Described(r)); });
    // Both decodes have to be waiting at the same time before either is released; otherwise the
    // order of the two would depend on the line and the machine.
    ASSERT_TRUE(previewGate->WaitForArrival() && textureGate->WaitForArrival());
    (c.previewFirst ? previewGate : textureGate)->Open();
    ASSERT_TRUE(StepUntil(engine, [&] { return returned->load() == 1; }));
    // The first one's outcome is settled before the second ends: a decode has returned a moment
    // before its thread hands the result on.
    RunUntilAFreshRequestCompletes();
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // The result is ignored on purpose: the condition is only the clock, and the engine keeps
    // stepping for those 100 ms so that what was handed on is delivered.
    StepUntil(engine, [&] { return std::chrono::steady_clock::now() >= settled; });
    (c.previewFirst ? textureGate : previewGate)->Open();
    // At least as many, not exactly as many, so that a surplus delivery ends the wait and then
    // fails the comparison below instead of running into the time limit.
    ASSERT_TRUE(StepUntil(engine, [&] { return returned->load() == 2 && told.size() >= c.told.size(); }))
        << told.size();
    RunUntilAFreshRequestCompletes();
    EXPECT_EQ(told, c.told);
  }
}

TEST_F(CurlHttpClientTest, FullTextureReachesTheRequestAfterItsPreview) {
  const auto jpeg = EncodeJpeg(Quadrants(3001, 2001));
  Serve("image/jpeg", std::string(jpeg.begin(), jpeg.end()));
  auto request = HttpRequest::GetTexture(loopback.Url("/slow"));
  request->AllowPreview();
  // Returns with the preview, the first completion. Its return value is not needed because the
  // request keeps the response itself.
  Fetch(request);
  ASSERT_TRUE(request->Response().preview);
  EXPECT_EQ(request->Response().texture->width, 376);
  // Whether or not it came already, the handler gets it once.
  std::vector<std::string> told;
  // The handler is set only now, when the full texture may be here or still on its way, and has to
  // be called in both cases. A second call would add an entry and break the comparison with a list
  // of one.
  request->OnFullTexture([&](const HttpResponse& full) { told.push_back(Described(full)); });
  ASSERT_TRUE(StepUntil(engine, [&] { return !told.empty(); }));
  RunUntilAFreshRequestCompletes();
  EXPECT_EQ(told, std::vector<std::string>{"texture 3001x2001"});
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
