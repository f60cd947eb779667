#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demoshop/Answers.h"
#include "demoshop/Catalogue.h"
#include "demoshop/Documents.h"
#include "demoshop/Pages.h"
#include "demoshop/StoreDocuments.h"
#include "demoshop/WordpressDocuments.h"
#include "platform/text/Regex.h"

namespace Pelmora::Demo {

// What the shop answers, apart from any connection: the REST API behind the account, the
// pictures and the site's pages. Everything is written once, when the base address is known;
// after that it is only read, so any thread may ask.
//
// A route is a method, a pattern that must match the whole path (its groups become the
// request's matches) and a handler; the first route that matches wins, and a path no route
// matches is answered as WordPress does. A new route is one line in the table and one handler.
// Successful answers carry an ETag (of their body) and a Last-Modified (the shop's start), and
// a request that names either as it stands is answered 304 without a body.
// The web app's files by name, as the shop serves them at /app/.
struct WebAppFile {
  std::string bytes;
  std::string contentType;
  // The bytes gzipped, for a client that takes them so: a phone's line carries the 1 MB of
  // WebAssembly in a third of the time.
  std::string gzipped;
};
using WebAppFiles = std::map<std::string, WebAppFile>;
std::string WebAppContentType(const std::filesystem::path& file);

class ShopRoutes {
 public:
  ShopRoutes(DemoShopCatalogue catalogue, DemoShopAccount account, ShopPictures pictures, std::string base,
             WebAppFiles webApp = {});

  ShopAnswer Answer(ShopRequest request) const;

  const std::string& Base() const { return base_; }

 private:
  using Handler = ShopAnswer (ShopRoutes::*)(const ShopRequest&) const;
  struct Route {
    std::string method;
    Platform::Regex pattern;  // anchored at both ends
    Handler handler;
  };

  // The REST API, behind the account.
  ShopAnswer GetProduct(const ShopRequest& request) const;
  ShopAnswer ListVariations(const ShopRequest& request) const;
  ShopAnswer GetVariation(const ShopRequest& request) const;
  // The site, open to all: WordPress's own API for its media and posts, the pictures, pages.
  ShopAnswer GetMedia(const ShopRequest& request) const;
  ShopAnswer GetPost(const ShopRequest& request) const;
  ShopAnswer GetPicture(const ShopRequest& request) const;
  ShopAnswer GetQRCode(const ShopRequest& request) const;
  ShopAnswer GetProductPage(const ShopRequest& request) const;
  ShopAnswer GetStoreProduct(const ShopRequest& request) const;
  ShopAnswer GetWebApp(const ShopRequest& request) const;
  ShopAnswer GetCataloguePage(const ShopRequest& request) const;
  ShopAnswer NoRoute(const ShopRequest& request) const;

  bool Authorized(const ShopRequest& request) const;
  // Validators on a successful answer, and "not modified" when the request's match.
  ShopAnswer Conditional(const ShopRequest& request, ShopAnswer answer) const;
  const ProductDocuments* FindProduct(const std::string& digits) const;

  DemoShopCatalogue catalogue_;
  DemoShopAccount account_;
  ShopPictures pictures_;
  std::string base_;
  std::map<long, ProductDocuments> products_;
  SitePages pages_;
  WordpressDocuments wordpress_;
  std::map<long, std::string> store_;
  WebAppFiles webApp_;
  std::string lastModified_;  // when this shop started, as an HTTP date
  std::vector<Route> routes_;
};

}  // namespace Pelmora::Demo
