/*
 * Matches a request's method and path against a table built in the constructor and hands it to one
 * handler, which looks the answer up in documents and pages prepared beforehand; only the QR
 * picture is drawn on request. The handlers take their ids and names from the groups of the
 * route's pattern, so pattern and handler must change together. The handlers for products and
 * variations under kShopApi check the account before anything else. A matched handler's answer
 * then passes through Conditional, which may shrink it to a 304, while an unmatched request goes
 * to NoRoute.
 */
#include "demoshop/Routes.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <limits>
#include <string_view>

#include "platform/desktop/Modules.h"
#include "platform/desktop/zxing/ZXingModule.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Demo {
namespace {

constexpr long kDefaultPerPage = 10;
// The limit is inclusive, and a larger per_page is refused with a 400 rather than cut down to it.
constexpr long kMaxPerPage = 100;

// Looks at every byte of the longer text whatever the contents, so the time taken tells at
// most the lengths, never how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b) {
  std::size_t n = std::max(a.size(), b.size());
  // The loop reads a shorter text as if padded with zero bytes, so without this a text and the
  // same text with a zero byte added would compare equal.
  unsigned diff = a.size() != b.size() ? 1u : 0u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

// Whole numbers from 1 up, digits only: what WordPress accepts for per_page and page. A number
// too large for a long reads as the largest long: it is still a page past the last.
std::optional<long> PositiveInteger(const std::string& text) {
  // from_chars would accept a leading minus and stop quietly at a letter, so anything but digits
  // is turned away first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Must come before the general error check, which would turn "99999999999999999999" into no
  // number. As a page it then gives an empty list; as a per_page it is over the limit and refused.
  if (ec == std::errc::result_out_of_range) return std::numeric_limits<long>::max();
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// Unlike PositiveInteger, a number too large for a long gives none here, which the handlers answer
// as an unknown id. Leading zeros are accepted: "007" is 7.
std::optional<long> IdFrom(const std::string& digits) {
  long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// `what` completes the sentence "Sorry, you cannot ...", so it starts with a verb and has no full
// stop.
ShopAnswer NotAllowed(const char* what) {
  return ErrorAnswer(401, "woocommerce_rest_cannot_view", std::string("Sorry, you cannot ") + what + ".");
}

// "Wed, 23 Dec 2026 07:00:00 GMT".
std::string HttpDate(std::chrono::system_clock::time_point time) {
  // Fractions of a second are lost here, as the HTTP date has none; gmtime_r fills the caller's
  // own struct, so no static buffer is shared between threads.
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

ShopAnswer InvalidProduct() { return ErrorAnswer(404, "woocommerce_rest_product_invalid_id", "Invalid ID."); }

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// builders read catalogue_, pictures_ and base_, so those must stay declared before the documents;
// the parameters of the same names have already been moved from.
ShopRoutes::ShopRoutes(DemoShopCatalogue catalogue, DemoShopAccount account, ShopPictures pictures, std::string base,
                       WebAppFiles webApp)
    : catalogue_(std::move(catalogue)),
      account_(std::move(account)),
      pictures_(std::move(pictures)),
      base_(std::move(base)),
      products_(BuildProductDocuments(catalogue_, pictures_, base_)),
      pages_(BuildSitePages(catalogue_, base_)),
      wordpress_(BuildWordpressDocuments(catalogue_, pictures_, base_)),
      store_(BuildStoreDocuments(catalogue_, pictures_, base_)),
      webApp_(std::move(webApp)),
      lastModified_(HttpDate(std::chrono::system_clock::now())) {
  const std::string product = std::string(kShopApi) + R"(/products/(\d+))";
  // Anchoring keeps the short product pattern from also taking "/products/12/variations", so these
  // routes do not depend on their order in the table.
  auto route = [](const char* method, const std::string& pattern, Handler handler) {
    return Route{method, Platform::Regex("^" + pattern + "$"), handler};
  };
  routes_.push_back(route("GET", product, &ShopRoutes::GetProduct));
  routes_.push_back(route("GET", product + "/variations", &ShopRoutes::ListVariations));
  // Two groups: matches[0] is the product's id and matches[1] the variation's.
  routes_.push_back(route("GET", product + R"(/variations/(\d+))", &ShopRoutes::GetVariation));
  routes_.push_back(route("GET", std::string(kWordpressApi) + R"(/media/(\d+))", &ShopRoutes::GetMedia));
  routes_.push_back(route("GET", std::string(kWordpressApi) + R"(/posts/(\d+))", &ShopRoutes::GetPost));
  routes_.push_back(route("GET", std::string(kStoreApi) + R"(/products/(\d+))", &ShopRoutes::GetStoreProduct));
  // The group may be empty or hold slashes; the lookup in pictures_ decides whether such a name
  // exists.
  routes_.push_back(route("GET", "/images/(.*)", &ShopRoutes::GetPicture));
  // The star lets "/app/" through with an empty name, which GetWebApp reads as index.html.
  routes_.push_back(route("GET", "/app/([A-Za-z0-9._-]*)", &ShopRoutes::GetWebApp));
  routes_.push_back(route("GET", R"(/qr/(\d+)\.png)", &ShopRoutes::GetQRCode));
  // The slug is a single path segment, and an optional closing slash stays outside the group.
  routes_.push_back(route("GET", "/product/([^/]+)/?", &ShopRoutes::GetProductPage));
  routes_.push_back(route("GET", "/", &ShopRoutes::GetCataloguePage));
}

// Takes its own copy of the request, because the groups found are written into it before the
// handler runs.
ShopAnswer ShopRoutes::Answer(ShopRequest request) const {
  for (const Route& route : routes_) {
    if (route.method != request.method) continue;
    auto match = route.pattern.Search(request.path);
    if (!match) continue;
    // The first entry is the whole path and is dropped, so group 1 becomes matches[0]:
    // ".../products/12/variations/34" leaves "12" and "34".
    request.matches.assign(match->begin() + 1, match->end());
    return Conditional(request, (this->*route.handler)(request));
  }
  return NoRoute(request);
}

// Expects "Basic " in any letter case, followed by the Base64 of "user:password". A missing
// header, another scheme, bad Base64 or no colon all count as not authorised.
bool ShopRoutes::Authorized(const ShopRequest& request) const {
  const std::string header = request.Header("authorization").value_or("");
  constexpr std::string_view scheme = "basic ";
  if (header.size() <= scheme.size() || !Platform::StartsWithIgnoreCase(header, scheme)) return false;
  auto decoded = Platform::Base64Decode(std::string_view(header).substr(scheme.size()));
  if (!decoded) return false;
  // Splits at the first colon, so a password may contain colons but a user name may not: "a:b:c"
  // is user "a" with password "b:c".
  auto colon = decoded->find(':');
  if (colon == std::string::npos) return false;
  // Both comparisons are done before either result is used, so a wrong user name does not shorten
  // the work.
  bool user = SameSecret(std::string_view(*decoded).substr(0, colon), account_.user);
  bool password = SameSecret(std::string_view(*decoded).substr(colon + 1), account_.password);
  return user & password;
}

// The pointer leads into products_ and lives as long as this object; it is null for an unknown id
// or one too large to read.
const ProductDocuments* ShopRoutes::FindProduct(const std::string& digits) const {
  auto id = IdFrom(digits);
  auto it = id ? products_.find(*id) : products_.end();
  return it != products_.end() ? &it->second : nullptr;
}

ShopAnswer ShopRoutes::GetProduct(const ShopRequest& request) const {
  // Checked before the lookup, so without the account known and unknown ids get the same 401.
  if (!Authorized(request)) return NotAllowed("view this resource");
  const ProductDocuments* docs = FindProduct(request.matches[0]);
  return docs ? JsonAnswer(200, docs->product) : InvalidProduct();
}

ShopAnswer ShopRoutes::GetVariation(const ShopRequest& request) const {
  if (!Authorized(request)) return NotAllowed("view this resource");
  const ProductDocuments* docs = FindProduct(request.matches[0]);
  if (!docs) return InvalidProduct();
  // Looked up among this product's variations only, so the id of another product's variation is a
  // 404.
  auto id = IdFrom(request.matches[1]);
  auto it = id ? docs->variationById.find(*id) : docs->variationById.end();
  if (it == docs->variationById.end())
    return ErrorAnswer(404, "woocommerce_rest_product_variation_invalid_id", "Invalid ID.");
  return JsonAnswer(200, it->second);
}

// The checks run in a fixed order: account, per_page, page, product. A bad per_page on an unknown
// product is therefore a 400, not a 404.
ShopAnswer ShopRoutes::ListVariations(const ShopRequest& request) const {
  if (!Authorized(request)) return NotAllowed("list resources");
  const auto perPageText = request.Param("per_page");
  auto perPage = perPageText ? PositiveInteger(*perPageText) : kDefaultPerPage;
  if (!perPage || *perPage > kMaxPerPage)
    return ErrorAnswer(400, "rest_invalid_param", "Invalid parameter(s): per_page",
                       ShopJson{{"per_page", "per_page must be between 1 (inclusive) and 100 (inclusive)"}});
  const auto pageText = request.Param("page");
  auto page = pageText ? PositiveInteger(*pageText) : 1L;
  if (!page)
    return ErrorAnswer(400, "rest_invalid_param", "Invalid parameter(s): page",
                       ShopJson{{"page", "page must be greater than or equal to 1"}});
  const ProductDocuments* docs = FindProduct(request.matches[0]);
  if (!docs) return InvalidProduct();

  const long total = static_cast<long>(docs->variations.size());
  // Division rounded up: 25 variations at 10 a page give (25 + 9) / 10 = 3 pages, and none give 0
  // pages.
  const long pages = (total + *perPage - 1) / *perPage;
  // A page past the last is empty; up to the last, its first index is below the total, so
  // nothing here can overflow however large the page asked for.
  ShopJson list = ShopJson::array();
  if (*page <= pages) {
    // Page 3 of 25 variations at 10 a page starts at index 20 and stops at the total, giving 20 to
    // 24.
    const long first = (*page - 1) * *perPage;
    for (long i = first; i < std::min(total, first + *perPage); ++i) list.push_back(docs->variations[i]);
  }
  ShopAnswer answer = JsonAnswer(200, list);
  answer.headers.emplace_back("X-WP-Total", std::to_string(total));
  answer.headers.emplace_back("X-WP-TotalPages", std::to_string(pages));
  // The link repeats the path and always spells out per_page, even when the default was used;
  // other parameters of the request are not carried over.
  auto pageLink = [&](long n, const char* rel) {
    return "<" + base_ + request.path + "?per_page=" + std::to_string(*perPage) + "&page=" + std::to_string(n) +
           ">; rel=\"" + rel + "\"";
  };
  std::string links;
  // One page past the end still links back: with 3 pages, page 4 names page 3 as "prev", while
  // page 5 gets no link.
  if (*page > 1 && *page <= pages + 1) links = pageLink(*page - 1, "prev");
  if (*page < pages) links += (links.empty() ? "" : ", ") + pageLink(*page + 1, "next");
  if (!links.empty()) answer.headers.emplace_back("Link", links);
  return answer;
}

// Runs after the handler, so a 304 saves the sending of the body, not the making of it. Errors
// pass through without validators.
ShopAnswer ShopRoutes::Conditional(const ShopRequest& request, ShopAnswer answer) const {
  if (answer.status != 200) return answer;
  const std::string tag = "\"" + Platform::Fnv1aHex(answer.body) + "\"";  // the same body, the same tag
  answer.headers.emplace_back("ETag", tag);
  answer.headers.emplace_back("Last-Modified", lastModified_);
  const auto match = request.Header("if-none-match");
  const auto since = request.Header("if-modified-since");
  // If-None-Match decides alone when present; the date counts only without it. Both are compared
  // as text, so an earlier or later date does not match, and an absent one never equals
  // lastModified_.
  if (match ? (*match == tag || *match == "*") : since == lastModified_) {
    // Headers set by the handler, such as Cache-Control or Vary, stay on the 304.
    answer.status = 304;
    answer.body.clear();
    answer.contentType.clear();
  }
  return answer;
}

ShopAnswer ShopRoutes::GetMedia(const ShopRequest& request) const {
  auto id = IdFrom(request.matches[0]);
  auto it = id ? wordpress_.media.find(*id) : wordpress_.media.end();
  if (it == wordpress_.media.end()) return ErrorAnswer(404, "rest_post_invalid_id", "Invalid post ID.");
  return JsonAnswer(200, it->second);
}

ShopAnswer ShopRoutes::GetPost(const ShopRequest& request) const {
  auto id = IdFrom(request.matches[0]);
  auto it = id ? wordpress_.posts.find(*id) : wordpress_.posts.end();
  if (it == wordpress_.posts.end()) return ErrorAnswer(404, "rest_post_invalid_id", "Invalid post ID.");
  return JsonAnswer(200, it->second);
}

ShopAnswer ShopRoutes::GetPicture(const ShopRequest& request) const {
  // Only the names of the catalogue's pictures, looked up in memory: no request reaches the
  // file system.
  auto it = pictures_.find(request.matches[0]);
  if (it == pictures_.end()) return HtmlAnswer(404, NotFoundPage());
  ShopAnswer answer{200, it->second.contentType, it->second.bytes, {}};
  answer.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return answer;
}

ShopAnswer ShopRoutes::GetQRCode(const ShopRequest& request) const {
  // The code a shop prints beside the artwork: its AR link at its first size.
  for (const auto& artwork : catalogue_.artworks) {
    // The id is compared as text, so "012" does not find artwork 12. Artworks without sizes are
    // passed over, since front() below needs at least one.
    if (std::to_string(artwork.id) != request.matches[0] || artwork.sizes.empty()) continue;
    const auto zxing = Platform::Desktop::LoadModuleTable<Platform::Desktop::ZXingModule>("zxing");
    // The module is asked for only once an artwork is found, so an unknown id is a 404 even where
    // the module cannot be loaded.
    if (!zxing) return ShopAnswer{500, "text/plain; charset=utf-8", zxing.error(), {}};
    auto png = (*zxing)->qrCodePng(ArLink(artwork, artwork.sizes.front(), false), 4);
    // When no picture could be made, the request ends in the same 404 as an unknown artwork.
    if (!png) break;
    return ShopAnswer{200, "image/png", std::string(png->begin(), png->end()), {}};
  }
  return HtmlAnswer(404, NotFoundPage());
}

ShopAnswer ShopRoutes::GetProductPage(const ShopRequest& request) const {
  auto it = pages_.products.find(request.matches[0]);
  return it == pages_.products.end() ? HtmlAnswer(404, NotFoundPage()) : HtmlAnswer(200, it->second);
}

ShopAnswer ShopRoutes::GetStoreProduct(const ShopRequest& request) const {
  // The Store API is open to all, as WooCommerce's is: it shows only what the shop sells.
  const auto id = IdFrom(request.matches[0]);
  const auto it = id ? store_.find(*id) : store_.end();
  if (it == store_.end()) return ErrorAnswer(404, "woocommerce_rest_product_invalid_id", "Invalid product ID.");
  return JsonAnswer(200, it->second);
}

ShopAnswer ShopRoutes::GetWebApp(const ShopRequest& request) const {
  // Only the files read at the start, by name: no request reaches the file system.
  const std::string name = request.matches[0].empty() ? "index.html" : request.matches[0];
  const auto it = webApp_.find(name);
  if (it == webApp_.end()) return HtmlAnswer(404, NotFoundPage());
  const bool gzip =
      !it->second.gzipped.empty() && request.Header("accept-encoding").value_or("").find("gzip") != std::string::npos;
  // The content type stays that of the unpacked file; Content-Encoding tells the client about the
  // gzip. Conditional hashes the body chosen here, so the two forms carry different tags.
  ShopAnswer answer{200, it->second.contentType, gzip ? it->second.gzipped : it->second.bytes, {}};
  // Sent with the plain form too, so that a cache does not hand one client's form to a client that
  // asked for the other.
  if (!it->second.gzipped.empty()) answer.headers.emplace_back("Vary", "Accept-Encoding");
  if (gzip) answer.headers.emplace_back("Content-Encoding", "gzip");
  return answer;
}

// Goes by the last extension, dot included and in lower case only: "a.js" is JavaScript, while
// "a.JS" and "a.js.gz" fall to the general binary type.
std::string WebAppContentType(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".js") return "text/javascript; charset=utf-8";
  if (extension == ".wasm") return "application/wasm";
  if (extension == ".png") return "image/png";
  return "application/octet-stream";
}

ShopAnswer ShopRoutes::GetCataloguePage(const ShopRequest&) const { return HtmlAnswer(200, pages_.catalogue); }

// Also reached by a known path with a method other than GET. Paths at or below "/wp-json" get a
// JSON error for API clients; others, "/wp-jsonx" among them, get the HTML page.
ShopAnswer ShopRoutes::NoRoute(const ShopRequest& request) const {
  if (request.path == "/wp-json" || request.path.starts_with("/wp-json/"))
    return ErrorAnswer(404, "rest_no_route", "No route was found matching the URL and request method.");
  return HtmlAnswer(404, NotFoundPage());
}

}  // namespace Pelmora::Demo
