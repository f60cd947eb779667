#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "demoshop/Catalogue.h"

namespace Pelmora::Demo {

// One request as the demo shop answered it. It carries no headers, so no account can leak
// through it.
struct DemoShopRequest {
  std::string method;
  std::string target;  // the path and query as the client sent them
  int status = 0;
};

// Where the web app lies when it was built, or none.
std::optional<std::filesystem::path> DefaultWebApp();

struct DemoShopOptions {
  std::filesystem::path catalogue = DefaultDemoShopCatalogue();
  int port = 0;  // 0 lets the system choose a free port; Port() tells which
  // Called once per request on one of the server's threads, before the answer is sent, so a
  // client that has its answer also finds the request logged. It must be thread-safe.
  std::function<void(const DemoShopRequest&)> requestLog;
  // With a port given that is taken, a free one instead of failing to start.
  bool freePortWhenTaken = false;
  // The web app's built folder (scripts/web), served at /app/; by default PELMORA_WEB_APP, or
  // build-web/wasm/site beside the assets when it was built. None when it is absent.
  std::optional<std::filesystem::path> webApp = DefaultWebApp();
};

// An art shop on 127.0.0.1 that answers the part of the WooCommerce REST API (v3) that the
// app uses, behind Basic authorization, together with its pictures and a small website:
//
//   GET /wp-json/wc/v3/products/{id}                    the product
//   GET /wp-json/wc/v3/products/{id}/variations         its variations; per_page (1 to 100,
//                                                       default 10) and page (from 1), with
//                                                       X-WP-Total and X-WP-TotalPages
//   GET /wp-json/wc/v3/products/{id}/variations/{vid}   one variation of that product
//   GET /images/{name}                                  a picture of the catalogue
//   GET /                                               the catalogue page, with AR links
//   GET /product/{slug}/                                a product page (the permalinks)
//   GET /wp-json/wc/store/v1/products/{id}              the public Store API: a product, or a
//                                                       variation by its own id, no account
//   GET /app/                                           the web app, when it was built
//
// Errors come in the shop's JSON shape ({"code", "message", "data": {"status"}}): 401 without
// the account, 404 for an unknown product or a variation of another product, 400 for a
// per_page or page that is no whole number in range; a page past the last is an empty list. Permalinks and picture
// addresses use the shop's own base address. What it answers is ShopRoutes' (demoshop/Routes.h); this class is
// the server around it.
class DemoShop {
 public:
  explicit DemoShop(DemoShopOptions options = {});
  ~DemoShop();  // stops the shop
  DemoShop(const DemoShop&) = delete;
  DemoShop& operator=(const DemoShop&) = delete;

  // Reads the catalogue and its pictures, takes the account from the catalogue (or the
  // environment, see DemoShopAccountFromEnvironment), binds the port and serves on a thread
  // of its own. False, with Error() saying why, when the catalogue is unusable or the port
  // is taken. A stopped shop can be started again.
  bool Start();
  // Closes the port and waits until the requests in progress are answered, and up to a second
  // more when a client holds an idle connection open (close clients first to avoid that).
  // Does nothing when the shop is not running.
  void Stop();

  bool Running() const;
  const std::string& Error() const;
  int Port() const;                            // the bound port while running
  std::string BaseUrl() const;                 // "http://127.0.0.1:PORT" while running
  const DemoShopAccount& Account() const;      // valid after a successful Start
  const DemoShopCatalogue& Catalogue() const;  // valid after a successful Start

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Pelmora::Demo
