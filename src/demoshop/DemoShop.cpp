#include "demoshop/DemoShop.h"

// Nagle's algorithm holds back a small answer on a reused connection for 44 ms.
#ifndef CPPHTTPLIB_TCP_NODELAY
#define CPPHTTPLIB_TCP_NODELAY true
#endif
#include <httplib.h>
#include <sys/socket.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "demoshop/Routes.h"
#include "host/Assets.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Demo {
namespace {

std::string ContentType(const std::string& picture) { return picture.ends_with(".png") ? "image/png" : "image/jpeg"; }

ShopRequest FromHttp(const httplib::Request& req) {
  ShopRequest request;
  request.method = req.method;
  request.path = req.path;
  request.params.insert(req.params.begin(), req.params.end());
  for (const auto& [name, value] : req.headers) request.headers.emplace(Platform::ToLowerAscii(name), value);
  return request;
}

}  // namespace

namespace {

std::string Gzip(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return done ? out : std::string();
}

}  // namespace

std::optional<std::filesystem::path> DefaultWebApp() {
  std::filesystem::path folder;
  if (const char* set = std::getenv("PELMORA_WEB_APP"); set && *set)
    folder = set;
  else
    folder = Host::AssetFolder().parent_path() / "build-web" / "wasm" / "site";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / "index.html", ec)) return std::nullopt;
  return folder;
}

struct DemoShop::Impl {
  DemoShopOptions options;
  std::string error;
  DemoShopCatalogue catalogue;
  DemoShopAccount account;
  ShopPictures pictures;
  WebAppFiles webApp;
  std::unique_ptr<ShopRoutes> routes;
  int port = 0;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<bool> finished{false};

  bool Fail(std::string text) {
    error = std::move(text);
    server.reset();
    return false;
  }

  // The web app's files, read once like the pictures; a folder that cannot be read is no app.
  void LoadWebApp() {
    webApp.clear();
    if (!options.webApp) return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*options.webApp, ec)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      if (!in) continue;
      WebAppFile file{bytes.str(), WebAppContentType(entry.path()), {}};
      // The library compresses text by itself; WebAssembly it leaves alone.
      if (entry.path().extension() == ".wasm") file.gzipped = Gzip(file.bytes);
      webApp[entry.path().filename().string()] = std::move(file);
    }
  }

  bool LoadPictures() {
    pictures.clear();
    long id = 4001;
    for (const auto& name : catalogue.Pictures()) {
      std::ifstream in(catalogue.pictureFolder / name, std::ios::binary);
      std::stringstream bytes;
      if (in) bytes << in.rdbuf();
      if (!in || bytes.str().empty()) {
        error = "the picture " + (catalogue.pictureFolder / name).string() + " is missing or empty";
        return false;
      }
      pictures[name] = ShopPicture{bytes.str(), ContentType(name), id++};
    }
    return true;
  }

  // Every answer goes through here, so the log sees each request before its answer is sent.
  void Answer(const httplib::Request& req, httplib::Response& res) const {
    ShopAnswer answer = routes->Answer(FromHttp(req));
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    if (answer.status != 304) res.set_content(std::move(answer.body), answer.contentType);  // "not modified" has none
    if (options.requestLog) options.requestLog(DemoShopRequest{req.method, req.target, res.status});
  }

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
};

DemoShop::DemoShop(DemoShopOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

DemoShop::~DemoShop() { Stop(); }

bool DemoShop::Start() {
  auto& d = *impl_;
  if (Running()) return true;
  d.error.clear();
  if (d.options.port < 0 || d.options.port > 65535) return d.Fail("the port must be a number from 0 to 65535");

  auto loaded = LoadDemoShopCatalogue(d.options.catalogue);
  if (!loaded.catalogue) return d.Fail(loaded.error);
  d.catalogue = std::move(*loaded.catalogue);
  d.account = DemoShopAccountFromEnvironment(d.catalogue.account);
  if (!d.LoadPictures()) return d.Fail(d.error);
  d.LoadWebApp();

  d.server = std::make_unique<httplib::Server>();
  // The library is built with its default off; the definition above does not reach it.
  d.server->set_tcp_nodelay(true);
  // Its default adds SO_REUSEPORT, with which a second server could bind a port that is taken.
  d.server->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // This version of the library lets a worker wait out the keep-alive time-out on an idle
  // connection even after stop(), so a client that holds one open delays Stop() by up to this.
  d.server->set_keep_alive_timeout(1);

  int port = d.options.port;
  if (port != 0 && !d.server->bind_to_port("127.0.0.1", port)) port = d.options.freePortWhenTaken ? 0 : -1;
  if (port == 0) port = d.server->bind_to_any_port("127.0.0.1");
  if (port <= 0)
    return d.Fail("cannot listen on 127.0.0.1:" + std::to_string(d.options.port) +
                  (d.options.port ? ": the port is taken or not allowed" : ""));
  d.port = port;
  d.routes =
      std::make_unique<ShopRoutes>(d.catalogue, d.account, std::move(d.pictures), d.BaseUrl(), std::move(d.webApp));
  auto answer = [&d](const httplib::Request& req, httplib::Response& res) { d.Answer(req, res); };
  auto& server = *d.server;
  server.Get(".*", answer);
  server.Post(".*", answer);
  server.Put(".*", answer);
  server.Patch(".*", answer);
  server.Delete(".*", answer);

  d.finished = false;
  d.thread = std::thread([&d] {
    d.server->listen_after_bind();
    d.finished = true;
  });
  // stop() only works once the server has begun its loop; waiting here makes Stop() safe at
  // any time after Start() returns. The loop begins at once: the port is bound already.
  while (!d.server->is_running() && !d.finished) std::this_thread::yield();
  if (d.finished) {
    d.thread.join();
    return d.Fail("the server on 127.0.0.1:" + std::to_string(port) + " stopped at once");
  }
  return true;
}

void DemoShop::Stop() {
  auto& d = *impl_;
  if (!d.thread.joinable()) return;
  d.server->stop();
  d.thread.join();
  d.server.reset();
  d.port = 0;
}

bool DemoShop::Running() const { return impl_->thread.joinable(); }
const std::string& DemoShop::Error() const { return impl_->error; }
int DemoShop::Port() const { return impl_->port; }
std::string DemoShop::BaseUrl() const { return impl_->BaseUrl(); }
const DemoShopAccount& DemoShop::Account() const { return impl_->account; }
const DemoShopCatalogue& DemoShop::Catalogue() const { return impl_->catalogue; }

}  // namespace Pelmora::Demo
