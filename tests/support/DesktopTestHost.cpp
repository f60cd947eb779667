/*
 * Supplies the tests with a curl HTTP client and an SQLite store, and wraps the two servers they
 * can talk to: a demo shop and a loopback server of generated pictures. Each server's state sits
 * in an Impl, and its URLs are of use once Start() has run. StepUntil drives the engine while such
 * requests are under way.
 */
#include "demoshop/DemoShop.h"
#include "host/FrameLoop.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "support/Loopback.h"
#include "support/PictureFiles.h"
#include "support/TestHost.h"

namespace Pelmora::Testing {

std::shared_ptr<Platform::HttpClient> TestHttpClient(Platform::MainThreadQueue& queue) {
  return std::make_shared<Platform::Desktop::CurlHttpClient>(queue);
}

std::shared_ptr<Platform::KeyValueStore> TestStore(const std::filesystem::path& folder) {
  return Platform::Desktop::SqliteStore::Open(folder);
}

// Each test has a shop of its own, on a free port.
struct TestShop::Impl {
  Demo::DemoShop shop;
  ShopAccount account;
};

TestShop::TestShop() : impl_(std::make_unique<Impl>()) {}
TestShop::~TestShop() = default;

bool TestShop::Start() {
  if (!impl_->shop.Start()) return false;
  // Filled in only after the shop has started; until then Account() returns a default-constructed
  // ShopAccount.
  impl_->account = ShopAccount{impl_->shop.Account().user, impl_->shop.Account().password};
  return true;
}
const std::string& TestShop::Error() const { return impl_->shop.Error(); }
std::string TestShop::BaseUrl() const { return impl_->shop.BaseUrl(); }
const ShopAccount& TestShop::Account() const { return impl_->account; }

struct PreviewServer::Impl {
  LoopbackServer server;
  Gate gate;
};

PreviewServer::PreviewServer() : impl_(std::make_unique<Impl>()) {
  // The number becomes the picture's width, the height stays 30: /previews/slow-40.png waits at
  // the gate, then answers with 40 x 30 pixels, while /previews/40.png answers at once.
  impl_->server.server.Get(R"(/previews/(slow-)?(\d+)\.png)",
                           [this](const httplib::Request& req, httplib::Response& res) {
                             if (req.matches[1].length() > 0) impl_->gate.Arrive();
                             const auto png = EncodePng(Quadrants(std::stoi(req.matches[2]), 30));
                             res.set_content(std::string(png.begin(), png.end()), "image/png");
                           });
}
PreviewServer::~PreviewServer() {
  // The gate opens before the stop, because Stop() joins the server's thread and a handler still
  // waiting in Arrive() would hold that up until its ten seconds ran out.
  OpenGate();
  Stop();
}
void PreviewServer::Start() { impl_->server.Start(); }
void PreviewServer::Stop() { impl_->server.Stop(); }
std::string PreviewServer::Url(const std::string& path) const { return impl_->server.Url(path); }
bool PreviewServer::WaitForArrival(int count) { return impl_->gate.WaitForArrival(count); }
void PreviewServer::OpenGate() { impl_->gate.Open(); }

bool StepUntil(Platform::Engine& engine, const std::function<bool()>& done, std::chrono::seconds limit) {
  // An end for another reason than `done`, such as the time limit, gives false.
  return Host::Run(engine, done, Host::Pacing::AsFastAsWorkArrives, static_cast<double>(limit.count())) ==
         Host::RunEnd::Done;
}

}  // namespace Pelmora::Testing
