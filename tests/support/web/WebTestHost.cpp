#include <emscripten/emscripten.h>

#include <cstdlib>
#include <map>

#include "favourites/MemoryStore.h"
#include "platform/web/WebHttpClient.h"
#include "support/TestHost.h"

namespace Pelmora::Testing {
namespace {

// A text the page gives, taken over from the module's heap.
std::string Take(char* text) {
  std::string taken = text ? text : "";
  std::free(text);
  return taken;
}

// clang-format off
EM_JS(char*, pelmora_test_page_text, (int which), {
  const shop = window.pelmoraTestShop || {};
  const text = [location.origin, shop.user || "", shop.password || "", window.pelmoraTestPreviews || ""][which];
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// The test runner's picture server, on an origin of its own that allows the page to read it: a
// synchronous request for what it says (how many slow requests arrived) or does.
EM_JS(int, pelmora_test_previews_ask, (const char* what), {
  const request = new XMLHttpRequest();
  request.open("GET", (window.pelmoraTestPreviews || "") + "/gate/" + UTF8ToString(what), false);
  try {
    request.send();
  } catch (e) {
    return -1;
  }
  return request.status === 200 ? Number(request.responseText) : -1;
});
// clang-format on

}  // namespace

std::shared_ptr<Platform::HttpClient> TestHttpClient(Platform::MainThreadQueue& queue) {
  return std::make_shared<Platform::Web::WebHttpClient>(queue);
}

// A page keeps nothing between its tests: each folder's entries live as long as the page.
std::shared_ptr<Platform::KeyValueStore> TestStore(const std::filesystem::path& folder) {
  static std::map<std::filesystem::path, std::shared_ptr<MemoryStore>> stores;
  auto& store = stores[folder];
  if (!store) store = std::make_shared<MemoryStore>();
  return store;
}

// The demo shop that served the page, so its answers need no cross-origin permission; the test
// runner hands the page the shop's account, never its address line.
struct TestShop::Impl {
  std::string error;
  std::string baseUrl;
  ShopAccount account;
};

TestShop::TestShop() : impl_(std::make_unique<Impl>()) {}
TestShop::~TestShop() = default;

bool TestShop::Start() {
  impl_->baseUrl = Take(pelmora_test_page_text(0));
  impl_->account = ShopAccount{Take(pelmora_test_page_text(1)), Take(pelmora_test_page_text(2))};
  if (impl_->account.user.empty()) impl_->error = "the page was given no account of its demo shop";
  return impl_->error.empty();
}
const std::string& TestShop::Error() const { return impl_->error; }
std::string TestShop::BaseUrl() const { return impl_->baseUrl; }
const ShopAccount& TestShop::Account() const { return impl_->account; }

// The test runner serves the pictures (web/tests/run.js): a page cannot listen.
struct PreviewServer::Impl {
  std::string base;
};

PreviewServer::PreviewServer() : impl_(std::make_unique<Impl>()) {}
PreviewServer::~PreviewServer() {
  OpenGate();
  Stop();
}
// A fresh gate, closed, with no request at it.
void PreviewServer::Start() {
  impl_->base = Take(pelmora_test_page_text(3));
  pelmora_test_previews_ask("reset");
}
void PreviewServer::Stop() {}
std::string PreviewServer::Url(const std::string& path) const { return impl_->base + path; }
bool PreviewServer::WaitForArrival(int count) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pelmora_test_previews_ask("arrived") < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    emscripten_sleep(5);
  }
  return true;
}
void PreviewServer::OpenGate() { pelmora_test_previews_ask("open"); }

bool StepUntil(Platform::Engine& engine, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (!engine.Step()) return done();
    if (std::chrono::steady_clock::now() > end) return done();
    // The page's fetches answer in the browser's own turns: the test's frames yield to them.
    emscripten_sleep(0);
  }
  return true;
}

}  // namespace Pelmora::Testing
