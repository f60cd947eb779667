// What a shop's server sends back is outside input: the header lines, the Content-Type and its
// character set, X-WP-TotalPages, the bodies. A scripted HTTP client answers the content
// loader's requests from the input, read the way the desktop client reads a real answer, and
// the shop's loader walks its pages and matches sizes on what comes. Whatever came, the load
// must end within a bounded number of frames, ask for nothing outside the product's routes,
// and never send the account with a picture request.
//
// Input: one flag byte (bit 0: the link names variation 950; bits 1 and 2: the size asked
// for), then the answers in the order of the requests, separated by NUL bytes. An answer is
// header lines ("HTTP/1.1 200 OK", "Name: value"), a blank line, the body; without a status
// line it is a 200. Requests beyond the answers fail as refused connections.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "content/ContentDisplay.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "platform/desktop/curl/HttpAnswerText.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/text/TextFormat.h"

using namespace Pelmora;
using namespace Pelmora::Platform;

namespace {

constexpr std::string_view kShop = "http://shop.example";

class ScriptedClient final : public HttpClient {
 public:
  ScriptedClient(MainThreadQueue& queue, std::deque<std::string> answers)
      : queue_(queue), answers_(std::move(answers)) {}

  std::unique_ptr<HttpTransfer> Start(const HttpRequestData& request, Finished finished) override {
    ++requests;
    if (request.kind == HttpRequestKind::Texture) {
      for (const auto& [name, value] : request.headers) FUZZ_CHECK(!EqualsIgnoreCase(name, "authorization"));
    } else {
      FUZZ_CHECK(std::string_view(request.url).starts_with(std::string(kShop) + "/wp-json/wc/v3/products/"));
      // One path segment for the product (and one for a variation): no dot segments.
      FUZZ_CHECK(request.url.find("/../") == std::string::npos && request.url.find("/./") == std::string::npos);
    }
    HttpResponse response = Next(request.kind);
    queue_.Post(
        [finished = std::move(finished), response = std::move(response)]() mutable { finished(std::move(response)); });
    return std::make_unique<HttpTransfer>();
  }

  int requests = 0;

 private:
  HttpResponse Next(HttpRequestKind kind) {
    HttpResponse response;
    if (answers_.empty()) {
      response.networkError = true;
      response.error = "Couldn't connect to server";
      return response;
    }
    const std::string raw = std::move(answers_.front());
    answers_.pop_front();
    const std::size_t blank = raw.find("\n\n");
    std::string_view head = std::string_view(raw).substr(0, blank);
    std::string body = blank == std::string::npos ? std::string() : raw.substr(blank + 2);
    std::string statusLine;
    while (!head.empty()) {
      const std::size_t end = head.find('\n');
      Desktop::ReadHeaderLine(head.substr(0, end), statusLine, response.headers);
      head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    }
    response.responseCode = 200;
    if (const std::size_t space = statusLine.find(' '); space != std::string::npos) {
      long code = 0;
      for (std::size_t i = space + 1; i < statusLine.size() && i < space + 4; ++i)
        if (statusLine[i] >= '0' && statusLine[i] <= '9') code = code * 10 + (statusLine[i] - '0');
      response.responseCode = code;
    }
    if (response.responseCode >= 400) {
      response.httpError = true;
      response.error = Desktop::StatusText(statusLine, response.responseCode);
    }
    if (kind == HttpRequestKind::Texture) {
      if (!response.httpError) {
        auto texture = std::make_shared<Texture>();
        texture->width = 2 + static_cast<int>(body.size() % 5);
        texture->height = 3;
        texture->rgba.assign(std::size_t(texture->width) * 3 * 4, 0x80);
        response.texture = std::move(texture);
      }
    } else if (kind == HttpRequestKind::Text) {
      response.text = Desktop::BodyToUtf8(std::move(body), response.Header("Content-Type"));
    } else {
      response.text = std::move(body);
    }
    return response;
  }

  MainThreadQueue& queue_;
  std::deque<std::string> answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::deque<std::string> answers;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    answers.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }

  Engine engine;
  auto client = std::make_shared<ScriptedClient>(engine.Queue(), std::move(answers));
  engine.GetServices().http = client;
  Tovenhal::TovenhalDynamicContent* loader = nullptr;
  engine.Catalogue().Add("Content", [&](Scene& scene) {
    auto& root = CreateContentDisplay(scene.CreateRoot("Artwork"));
    loader = &root.AddComponent<Tovenhal::TovenhalDynamicContent>();
    loader->urlTemplate = std::string(kShop) + "/wp-json/wc/v3/products/{0}";
    loader->variationUrlTemplate = std::string(kShop) + "/wp-json/wc/v3/products/{0}/variations/{1}";
    loader->shopBaseUrl = std::string(kShop);
    loader->authName = "fuzz";
    loader->authPass = "fuzz";
    loader->maxVariationPages = 8;
  });
  engine.LoadScene("Content");
  engine.Step();

  static const Vector3 kSizes[] = {{0, 0, 0}, {0.7f, 1.0f, 0}, {0.35f, 0.5f, 0}, {0, 0.9f, 0}};
  const OptionalText variation = flags & 1 ? OptionalText("950") : std::nullopt;
  loader->LoadDynamicContent(std::string("812"), variation, kSizes[(flags >> 1) & 3]);
  int frames = 0;
  for (; frames < 400 && loader->RunningTasks() > 0; ++frames) engine.Step();
  FUZZ_CHECK(loader->RunningTasks() == 0);
  // The product, a variation or the pages of the walk, and one picture.
  FUZZ_CHECK(client->requests <= 1 + 1 + loader->maxVariationPages + 1);
  if (loader->IsLoaded()) FUZZ_CHECK(loader->GetContent() && loader->GetContent()->src);
  return 0;
}
