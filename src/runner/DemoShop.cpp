#include "runner/DemoShop.h"

// Nagle's algorithm holds back a small answer on a reused connection for 44 ms.
#ifndef CPPHTTPLIB_TCP_NODELAY
#define CPPHTTPLIB_TCP_NODELAY true
#endif
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <utility>

namespace Pelmora::Runner {
namespace {

using Json = nlohmann::ordered_json;

// These names appear both in a product's attribute list and in each variation's options. Product
// and Variation must use the same id and name, or a client could not match a variation to the
// option it stands for.
constexpr const char* kHeightAttribute = "Hoogte (cm)";
constexpr const char* kWidthAttribute = "Breedte (cm)";
constexpr long kHeightAttributeId = 1;
constexpr long kWidthAttributeId = 2;
constexpr const char* kApi = "/wp-json/wc/v3";
// Used when a request leaves out per_page. A value above kMaxPerPage is answered with status 400
// rather than lowered to the maximum.
constexpr long kDefaultPerPage = 10;
constexpr long kMaxPerPage = 100;

// ---- Answers ----

void SendJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  // Escaped to ASCII, as WordPress writes its answers.
  res.set_content(body.dump(-1, ' ', true), "application/json; charset=UTF-8");
}

void SendError(httplib::Response& res, int status, const std::string& code, const std::string& message,
               Json params = nullptr) {
  // Json is the ordered variant, so the keys are written in the order they are assigned here. The
  // status is repeated in the body under data, and params appears only when a caller passes it.
  Json body;
  body["code"] = code;
  body["message"] = message;
  body["data"]["status"] = status;
  if (!params.is_null()) body["data"]["params"] = std::move(params);
  SendJson(res, status, body);
}

void SendHtml(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=UTF-8");
}

// ---- Authorization ----

std::optional<std::string> DecodeBase64(std::string_view text) {
  // Gives the six-bit value of a Base64 character, or -1 for one outside the standard alphabet,
  // which makes the whole decoding fail.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  // Collects six bits per character and emits a byte as soon as eight are waiting; `count` is the
  // number of bits not yet emitted. "TWE=" loses its padding, then T and W give 12 bits: 'M' goes
  // out and 4 stay. E makes 10: 'a' goes out, and the last 2 bits are dropped. Older bits may
  // shift out of the top of `bits`, as they have been emitted already.
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Looks at every byte of the longer text whatever the contents, so the time taken tells at
// most the lengths, never how much of a guess was right.
bool SameSecret(std::string_view a, std::string_view b) {
  std::size_t n = std::max(a.size(), b.size());
  // A difference in length has to count by itself: the shorter text is padded with zero bytes
  // below, so a text and the same text with a trailing zero byte would otherwise compare equal.
  unsigned diff = a.size() != b.size() ? 1u : 0u;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

// Checks an "Authorization: Basic ..." header against the account. A missing header, another
// scheme, bad Base64 or a text without a colon all give false.
bool Authorized(const httplib::Request& req, const DemoShopAccount& account) {
  auto header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "basic ";
  // Leaves at least one character after the scheme and keeps the loop below inside the header.
  if (header.size() <= scheme.size()) return false;
  // The scheme's name is compared without regard to case, so "Basic" and "BASIC" both match.
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i]) return false;
  auto decoded = DecodeBase64(std::string_view(header).substr(scheme.size()));
  if (!decoded) return false;
  // Splits at the first colon, so a password may contain colons but a user name may not.
  auto colon = decoded->find(':');
  if (colon == std::string::npos) return false;
  bool user = SameSecret(std::string_view(*decoded).substr(0, colon), account.user);
  bool password = SameSecret(std::string_view(*decoded).substr(colon + 1), account.password);
  // Both comparisons have run by now, and `&` joins them without a short cut, so a wrong user name
  // does not skip the password check.
  return user & password;
}

// ---- Text helpers ----

std::string Html(std::string_view text) {
  // Quotes are escaped too, so the result fits inside a quoted attribute as well as between tags.
  // Apply it once only: text that is already escaped would turn "&amp;" into "&amp;amp;".
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "245" -> "€ 245,00", "249.5" -> "€ 249,50": how the shop shows its prices.
std::string DisplayPrice(const std::string& price) {
  auto point = price.find('.');
  std::string whole = price.substr(0, point);
  std::string cents = point == std::string::npos ? "" : price.substr(point + 1);
  // Pads, then cuts to two digits: "5" becomes "500" and then "50". Further decimals are cut off,
  // not rounded, so "249.999" shows as 249,99.
  cents = (cents + "00").substr(0, 2);
  return "\u20ac " + whole + "," + cents;
}

// Compares prices as numbers, because as text "1000" would sort before "245". The artwork must
// have at least one size, and std::stod throws on a price that does not start with a number. On a
// tie the earlier size wins. The reference points into the artwork.
const std::string& LowestPrice(const DemoShopArtwork& artwork) {
  const auto* lowest = &artwork.sizes.front().price;
  for (const auto& size : artwork.sizes)
    if (std::stod(size.price) < std::stod(*lowest)) lowest = &size.price;
  return *lowest;
}

// Keeps ASCII letters and digits in lower case and turns each run of other bytes into one hyphen,
// with none at either end: "Olie & Acryl" becomes "olie-acryl". The bytes of an accented letter
// count as other bytes.
std::string Slugify(const std::string& text) {
  std::string slug;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80)
      slug += static_cast<char>(std::tolower(u));
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

// Whole numbers from 1 up, digits only: what WordPress accepts for per_page and page.
std::optional<long> PositiveInteger(const std::string& text) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars alone would accept "-5" and stop quietly at the x in "5x", hence the checks on the
  // first character and on the end. A number too large for long sets ec and is refused as well.
  if (text.empty() || text[0] < '0' || text[0] > '9' || ec != std::errc() || end != text.data() + text.size() ||
      value < 1)
    return std::nullopt;
  return value;
}

// Gives nothing for an empty text, leftover characters or a number too large for long. The routes
// pass only digits, so in practice it is overflow that ends here, and the callers answer it as an
// unknown id.
std::optional<long> IdFrom(const std::string& digits) {
  long value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string ContentType(const std::string& picture) { return picture.ends_with(".png") ? "image/png" : "image/jpeg"; }

// ---- The site, rendered once the base address is known ----

struct Picture {
  std::string bytes;
  std::string contentType;
  // Numbered by LoadPictures; Image puts it in the JSON as the image's id.
  long id = 0;
};

// What the handlers need for one product. Variations are kept in two forms: as JSON values to be
// combined into a page of the list, and as finished text for a request that names one variation.
struct ProductDocuments {
  std::string product;                        // the product's JSON
  std::vector<Json> variations;               // in catalogue order: the default size first
  std::map<long, std::string> variationById;  // each variation's JSON
  std::string page;                           // the product page
};

// The rendered answers, replaced as a whole by Start and only read while the server runs.
struct Site {
  std::map<long, ProductDocuments> products;
  std::map<std::string, std::string> pages;  // product page by slug
  std::string cataloguePage;
};

// Turns the catalogue into the finished JSON and HTML. It holds references to the catalogue and
// pictures, so both must outlive it; the base address is its own copy and ends up in permalinks,
// API links and image addresses.
class SiteBuilder {
 public:
  SiteBuilder(const DemoShopCatalogue& catalogue, const std::map<std::string, Picture>& pictures, std::string base)
      : catalogue_(catalogue), pictures_(pictures), base_(std::move(base)) {}

  // Relies on ids and slugs being distinct, since they are the map keys: a repeated slug would
  // replace the earlier artwork's page. The catalogue's text must be valid UTF-8, because dump
  // throws on anything else.
  Site Build() {
    Site site;
    for (std::size_t i = 0; i < catalogue_.artworks.size(); ++i) {
      const auto& artwork = catalogue_.artworks[i];
      auto& docs = site.products[artwork.id];
      docs.product = Product(artwork, i).dump(-1, ' ', true);
      for (std::size_t v = 0; v < artwork.sizes.size(); ++v) {
        auto json = Variation(artwork, artwork.sizes[v], i, v);
        // The text has to be made before the next line moves the JSON value away.
        docs.variationById[artwork.sizes[v].variationId] = json.dump(-1, ' ', true);
        docs.variations.push_back(std::move(json));
      }
      site.pages[artwork.slug] = ProductPage(artwork);
    }
    site.cataloguePage = CataloguePage();
    return site;
  }

 private:
  std::string Permalink(const DemoShopArtwork& artwork) const { return base_ + "/product/" + artwork.slug + "/"; }
  std::string ProductUrl(long id) const { return base_ + kApi + "/products/" + std::to_string(id); }

  // The app's own link form: the host "ar." before the shop's host, sizes in centimetres.
  static std::string ArLink(const DemoShopArtwork& artwork, const DemoShopSize& size, bool withVariation) {
    // Without a variation the link names only the product and the measurements. For id 101,
    // variation 1011, height 60 and width 80 it ends in
    // "?id=101&variationID=1011&height=60&width=80". The ampersands are plain here, so the pages
    // pass the link through Html.
    std::string link = "https://ar.127.0.0.1/?id=" + std::to_string(artwork.id);
    if (withVariation) link += "&variationID=" + std::to_string(size.variationId);
    return link + "&height=" + size.height + "&width=" + size.width;
  }

  // Derives a fixed date from the artwork's position, so the answers do not change from run to
  // run. The day stays within 4 to 27: index 1 gives day 05 and minute 07, index 24 is back at day
  // 04, with minute 168 % 60 = 48.
  static std::string Date(std::size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-03-%02zuT10:%02zu:00", 4 + index % 24, (index * 7) % 60);
    return text;
  }

  Json Image(const std::string& name, const std::string& alt, const std::string& date) const {
    Json image;
    // at() throws when the picture was not loaded, so LoadPictures must have succeeded for each
    // name the catalogue uses.
    image["id"] = pictures_.at(name).id;
    image["date_created"] = date;
    image["date_created_gmt"] = date;
    image["src"] = base_ + "/images/" + name;
    // The name without its last extension: "a.b.jpg" gives "a.b", and a name without a dot stays
    // whole.
    image["name"] = name.substr(0, name.rfind('.'));
    image["alt"] = alt;
    return image;
  }

  // `variation` marks an attribute whose options tell the sizes apart; the technique is only
  // information and passes false.
  static Json Attribute(long id, const char* name, std::size_t position, bool variation, Json options) {
    Json attribute;
    attribute["id"] = id;
    attribute["name"] = name;
    attribute["position"] = position;
    attribute["visible"] = true;
    attribute["variation"] = variation;
    attribute["options"] = std::move(options);
    return attribute;
  }

  static Json Option(long id, const char* name, const std::string& option) {
    Json attribute;
    attribute["id"] = id;
    attribute["name"] = name;
    attribute["option"] = option;
    return attribute;
  }

  // Each relation holds an array of objects with an href, even for a single link, as WordPress
  // writes its _links.
  static Json Links(const std::vector<std::pair<const char*, std::string>>& links) {
    Json json = Json::object();
    for (const auto& [rel, href] : links) json[rel] = Json::array({Json{{"href", href}}});
    return json;
  }

  // The first size stands for the whole product: it gives the price and the default attributes.
  // The artwork therefore needs at least one size.
  Json Product(const DemoShopArtwork& artwork, std::size_t index) const {
    const auto& first = artwork.sizes.front();
    // Each size attribute offers its values in the order of the sizes, so the first option of
    // each is the default size.
    Json heights = Json::array(), widths = Json::array(), variationIds = Json::array();
    for (const auto& size : artwork.sizes) {
      // Leaves out repeated values but keeps their first position. Sizes 60 x 80 and 60 x 90
      // (height first) give the heights 60 and the widths 80 and 90, while variationIds still gets
      // both.
      if (std::find(heights.begin(), heights.end(), size.height) == heights.end()) heights.push_back(size.height);
      if (std::find(widths.begin(), widths.end(), size.width) == widths.end()) widths.push_back(size.width);
      variationIds.push_back(size.variationId);
    }
    Json attributes = Json::array();
    attributes.push_back(Attribute(kHeightAttributeId, kHeightAttribute, 0, true, heights));
    attributes.push_back(Attribute(kWidthAttributeId, kWidthAttribute, 1, true, widths));
    if (!artwork.technique.empty())
      attributes.push_back(Attribute(0, "Techniek", 2, false, Json::array({artwork.technique})));

    Json p;
    p["id"] = artwork.id;
    p["name"] = artwork.name;
    p["slug"] = artwork.slug;
    p["permalink"] = Permalink(artwork);
    p["date_created"] = Date(index);
    p["date_created_gmt"] = Date(index);
    p["date_modified"] = Date(index);
    p["date_modified_gmt"] = Date(index);
    p["type"] = "variable";
    p["status"] = "publish";
    // Only the first artwork of the catalogue is featured.
    p["featured"] = index == 0;
    p["catalog_visibility"] = "visible";
    p["description"] = artwork.description;
    p["short_description"] = artwork.shortDescription;
    p["sku"] = artwork.sku;
    p["price"] = first.price;
    p["regular_price"] = first.price;
    p["sale_price"] = "";
    p["on_sale"] = false;
    p["purchasable"] = true;
    // A made-up figure that grows with the position: index 2 gives 13.
    p["total_sales"] = 3 + static_cast<long>(index) * 5;
    p["virtual"] = false;
    p["downloadable"] = false;
    p["stock_status"] = "instock";
    p["categories"] = Json::array();
    if (!artwork.category.empty()) {
      Json category;
      // Computed from the category's text, so artworks of one category share an id without a
      // table. The result lies between 20 and 69.
      category["id"] = 20 + static_cast<long>(std::hash<std::string>{}(artwork.category) % 50);
      category["name"] = artwork.category;
      category["slug"] = Slugify(artwork.category);
      p["categories"].push_back(std::move(category));
    }
    p["tags"] = Json::array();
    p["images"] = Json::array({Image(artwork.picture, artwork.name, Date(index))});
    p["attributes"] = std::move(attributes);
    p["default_attributes"] = Json::array({Option(kHeightAttributeId, kHeightAttribute, first.height),
                                           Option(kWidthAttributeId, kWidthAttribute, first.width)});
    p["variations"] = std::move(variationIds);
    p["meta_data"] = Json::array();
    p["_links"] = Links({{"self", ProductUrl(artwork.id)}, {"collection", base_ + kApi + "/products"}});
    return p;
  }

  // `index` is the artwork's place in the catalogue and sets the dates; `position` is the size's
  // place within the artwork and becomes menu_order.
  Json Variation(const DemoShopArtwork& artwork, const DemoShopSize& size, std::size_t index,
                 std::size_t position) const {
    Json v;
    v["id"] = size.variationId;
    v["date_created"] = Date(index);
    v["date_modified"] = Date(index);
    v["description"] = "";
    v["permalink"] =
        Permalink(artwork) + "?attribute_pa_hoogte-cm=" + size.height + "&attribute_pa_breedte-cm=" + size.width;
    v["sku"] = size.sku;
    v["price"] = size.price;
    v["regular_price"] = size.price;
    v["sale_price"] = "";
    v["on_sale"] = false;
    v["status"] = "publish";
    v["purchasable"] = true;
    v["virtual"] = false;
    v["stock_status"] = "instock";
    // The parcel's size for shipping, not the artwork's: the app must read the attributes.
    v["weight"] = "";
    v["dimensions"] = Json{{"length", ""}, {"width", ""}, {"height", ""}};
    v["images"] = Json::array();
    // Only a size with a picture of its own gets an image; otherwise the list stays empty and the
    // picture is found on the product alone.
    if (size.picture)
      v["images"].push_back(Image(*size.picture, artwork.name + " " + size.width + " x " + size.height, Date(index)));
    v["attributes"] = Json::array({Option(kHeightAttributeId, kHeightAttribute, size.height),
                                   Option(kWidthAttributeId, kWidthAttribute, size.width)});
    v["menu_order"] = position;
    v["meta_data"] = Json::array();
    auto self = ProductUrl(artwork.id) + "/variations/" + std::to_string(size.variationId);
    v["_links"] =
        Links({{"self", self}, {"collection", ProductUrl(artwork.id) + "/variations"}, {"up", ProductUrl(artwork.id)}});
    return v;
  }

  // Opens the document up to and including the body tag; the page functions add the closing tags.
  // The title is escaped here, so callers pass plain text.
  std::string Head(const std::string& title) const {
    return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           Html(title) +
           "</title>\n<style>\n"
           "body { font-family: sans-serif; margin: 2em auto; max-width: 60em; padding: 0 1em; color: #222; }\n"
           "ul.catalogue { list-style: none; padding: 0; display: grid; "
           "grid-template-columns: repeat(auto-fill, minmax(16em, 1fr)); gap: 2em; }\n"
           "img { max-width: 100%; height: auto; box-shadow: 0 2px 8px #0004; }\n"
           "a.ar { display: inline-block; padding: .4em .8em; background: #1f5c8b; color: #fff; "
           "border-radius: .3em; text-decoration: none; }\n"
           "</style>\n</head>\n<body>\n";
  }

  std::string CataloguePage() const {
    std::string html = Head(catalogue_.shopName);
    html += "<h1>" + Html(catalogue_.shopName) + "</h1>\n<p>Bekijk elk kunstwerk op je eigen muur.</p>\n";
    html += "<ul class=\"catalogue\">\n";
    for (std::size_t i = 0; i < catalogue_.artworks.size(); ++i) {
      const auto& a = catalogue_.artworks[i];
      const auto& first = a.sizes.front();
      // Escaped once here and then used in both links of the item.
      auto page = Html(Permalink(a));
      html += "<li class=\"artwork\">\n<a href=\"" + page + "\"><img src=\"/images/" + Html(a.picture) + "\" alt=\"" +
              Html(a.name) + "\"></a>\n";
      html += "<h2><a href=\"" + page + "\">" + Html(a.name) + "</a></h2>\n";
      html += "<p class=\"artist\">" + Html(a.artist) + "</p>\n";
      // The lowest price may belong to another size than the one the link below opens, which is
      // the first.
      html += "<p class=\"price\">Vanaf " + Html(DisplayPrice(LowestPrice(a))) + "</p>\n";
      html += "<p><a class=\"ar\" href=\"" + Html(ArLink(a, first, false)) + "\">Bekijk op je muur (" +
              Html(first.width) + " &times; " + Html(first.height) + " cm)</a></p>\n";
      // One artwork also offers another size directly, through a link that names its variation.
      if (i == 1 && a.sizes.size() > 1) {
        const auto& last = a.sizes.back();
        html += "<p><a class=\"ar\" href=\"" + Html(ArLink(a, last, true)) + "\">Bekijk ook in " + Html(last.width) +
                " &times; " + Html(last.height) + " cm</a></p>\n";
      }
      html += "</li>\n";
    }
    return html + "</ul>\n</body>\n</html>\n";
  }

  std::string ProductPage(const DemoShopArtwork& a) const {
    std::string html = Head(a.name + " - " + catalogue_.shopName);
    html += "<p><a href=\"/\">" + Html(catalogue_.shopName) + "</a></p>\n";
    html += "<h1>" + Html(a.name) + "</h1>\n<p class=\"artist\">" + Html(a.artist) + "</p>\n";
    html += "<img src=\"/images/" + Html(a.picture) + "\" alt=\"" + Html(a.name) + "\">\n";
    // The descriptions are the shop's own markup.
    html += "<div class=\"description\">\n" + a.description + "\n</div>\n";
    html += "<table class=\"sizes\">\n<tr><th>Formaat</th><th>Prijs</th><th></th></tr>\n";
    // Each row's link names its variation, so sizes are told apart by id as well as by their
    // measurements.
    for (const auto& size : a.sizes) {
      html += "<tr><td>" + Html(size.width) + " &times; " + Html(size.height) + " cm</td><td>" +
              Html(DisplayPrice(size.price)) + "</td><td><a class=\"ar\" href=\"" + Html(ArLink(a, size, true)) +
              "\">Bekijk op je muur</a></td></tr>\n";
    }
    return html + "</table>\n</body>\n</html>\n";
  }

  const DemoShopCatalogue& catalogue_;
  const std::map<std::string, Picture>& pictures_;
  std::string base_;
};

std::string NotFoundPage() {
  return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head><meta charset=\"utf-8\"><title>Niet gevonden</title></head>\n"
         "<body><h1>Pagina niet gevonden</h1><p><a href=\"/\">Naar de catalogus</a></p></body>\n</html>\n";
}

}  // namespace

// The state behind DemoShop. Start fills it before the server thread exists and Stop clears the
// port only after that thread has ended, so the handlers can read it without a lock.
struct DemoShop::Impl {
  DemoShopOptions options;
  std::string error;
  DemoShopCatalogue catalogue;
  DemoShopAccount account;
  std::map<std::string, Picture> pictures;
  Site site;
  int port = 0;
  std::unique_ptr<httplib::Server> server;
  // Joinable from the moment Start launches it until it is joined; Running is defined by this.
  std::thread thread;
  // Set by the server thread when its loop ends and read by Start while it waits, hence atomic.
  std::atomic<bool> finished{false};

  // Takes the text by value, so Start can pass `error` itself. Dropping the server releases a port
  // that was already bound, and the false result lets Start fail in a single return statement.
  bool Fail(std::string text) {
    error = std::move(text);
    server.reset();
    return false;
  }

  bool LoadPictures() {
    // Start can be called again after Stop, and pictures from the earlier run must not remain.
    pictures.clear();
    long id = 4001;
    for (const auto& name : catalogue.Pictures()) {
      std::ifstream in(catalogue.pictureFolder / name, std::ios::binary);
      std::stringstream bytes;
      if (in) bytes << in.rdbuf();
      // Catches a file that cannot be opened as well as an empty one. One bad picture makes the
      // whole Start fail, so no page refers to an image the shop cannot serve.
      if (!in || bytes.str().empty()) {
        error = "the picture " + (catalogue.pictureFolder / name).string() + " is missing or empty";
        return false;
      }
      pictures[name] = Picture{bytes.str(), ContentType(name), id++};
    }
    return true;
  }

  void Log(const httplib::Request& req, const httplib::Response& res) const {
    // Called on the server's worker threads, possibly on several at once, so the callback must
    // cope with that.
    if (options.requestLog) options.requestLog(DemoShopRequest{req.method, req.target, res.status});
  }

  // ---- Handlers; they only read what Start built ----

  bool CheckAccount(const httplib::Request& req, httplib::Response& res, const char* what) const {
    // On false the 401 answer has already been written, and the handler must return without
    // touching the response.
    if (Authorized(req, account)) return true;
    SendError(res, 401, "woocommerce_rest_cannot_view", std::string("Sorry, you cannot ") + what + ".");
    return false;
  }

  // A null result means the 404 answer is already written. The pointer leads into `site` and holds
  // until the next Start replaces it.
  const ProductDocuments* FindProduct(const std::string& digits, httplib::Response& res) const {
    auto id = IdFrom(digits);
    auto it = id ? site.products.find(*id) : site.products.end();
    if (it != site.products.end()) return &it->second;
    SendError(res, 404, "woocommerce_rest_product_invalid_id", "Invalid ID.");
    return nullptr;
  }

  void GetProduct(const httplib::Request& req, httplib::Response& res) const {
    if (!CheckAccount(req, res, "view this resource")) return;
    if (auto* docs = FindProduct(req.matches[1], res)) {
      res.status = 200;
      res.set_content(docs->product, "application/json; charset=UTF-8");
    }
  }

  void GetVariation(const httplib::Request& req, httplib::Response& res) const {
    if (!CheckAccount(req, res, "view this resource")) return;
    auto* docs = FindProduct(req.matches[1], res);
    if (!docs) return;
    auto id = IdFrom(req.matches[2]);
    // Looks only among this product's variations, so the id of another product's variation gives
    // 404 too.
    auto it = id ? docs->variationById.find(*id) : docs->variationById.end();
    if (it == docs->variationById.end()) {
      SendError(res, 404, "woocommerce_rest_product_variation_invalid_id", "Invalid ID.");
      return;
    }
    res.status = 200;
    res.set_content(it->second, "application/json; charset=UTF-8");
  }

  // Checks the account first, then the parameters, then the product: a bad per_page for an unknown
  // product gives 400, not 404.
  void ListVariations(const httplib::Request& req, httplib::Response& res) const {
    if (!CheckAccount(req, res, "list resources")) return;
    auto perPage = req.has_param("per_page") ? PositiveInteger(req.get_param_value("per_page")) : kDefaultPerPage;
    if (!perPage || *perPage > kMaxPerPage) {
      SendError(res, 400, "rest_invalid_param", "Invalid parameter(s): per_page",
                Json{{"per_page", "per_page must be between 1 (inclusive) and 100 (inclusive)"}});
      return;
    }
    auto page = req.has_param("page") ? PositiveInteger(req.get_param_value("page")) : 1L;
    if (!page) {
      SendError(res, 400, "rest_invalid_param", "Invalid parameter(s): page",
                Json{{"page", "page must be greater than or equal to 1"}});
      return;
    }
    auto* docs = FindProduct(req.matches[1], res);
    if (!docs) return;

    const long total = static_cast<long>(docs->variations.size());
    // Rounds up: 23 variations at 10 per page give (23 + 9) / 10 = 3 pages. No variations give 0
    // pages.
    const long pages = (total + *perPage - 1) / *perPage;
    Json list = Json::array();
    // Page 3 of 23 variations at 10 per page runs from 20 to 22. A page past the end yields an
    // empty list with status 200, not an error.
    for (long i = (*page - 1) * *perPage; i < total && i < *page * *perPage; ++i) list.push_back(docs->variations[i]);
    res.set_header("X-WP-Total", std::to_string(total));
    res.set_header("X-WP-TotalPages", std::to_string(pages));
    auto pageLink = [&](long n, const char* rel) {
      // Built anew from the path and the two paging values, so other parameters of the request are
      // not carried over.
      return "<" + BaseUrl() + req.path + "?per_page=" + std::to_string(*perPage) + "&page=" + std::to_string(n) +
             ">; rel=\"" + rel + "\"";
    };
    std::string links;
    // One page past the end still points back: with 3 pages, page 4 links to page 3, but page 5
    // gets no "prev".
    if (*page > 1 && *page <= pages + 1) links = pageLink(*page - 1, "prev");
    if (*page < pages) links += (links.empty() ? "" : ", ") + pageLink(*page + 1, "next");
    if (!links.empty()) res.set_header("Link", links);
    SendJson(res, 200, list);
  }

  void GetPicture(const httplib::Request& req, httplib::Response& res) const {
    // Only the names of the catalogue's pictures, looked up in memory: no request reaches the
    // file system.
    auto it = pictures.find(req.matches[1]);
    if (it == pictures.end()) {
      SendHtml(res, 404, NotFoundPage());
      return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "public, max-age=86400");
    res.set_content(it->second.bytes, it->second.contentType);
  }

  void GetProductPage(const httplib::Request& req, httplib::Response& res) const {
    // Slugs are matched exactly, including case; the route has already taken off an optional
    // trailing slash.
    auto it = site.pages.find(req.matches[1]);
    if (it == site.pages.end())
      SendHtml(res, 404, NotFoundPage());
    else
      SendHtml(res, 200, it->second);
  }

  void NoRoute(const httplib::Request& req, httplib::Response& res) const {
    // Clients of the API get a JSON error and browsers an HTML page. The slash in the second test
    // keeps a path such as "/wp-jsonx" on the HTML side.
    if (req.path == "/wp-json" || req.path.starts_with("/wp-json/"))
      SendError(res, 404, "rest_no_route", "No route was found matching the URL and request method.");
    else
      SendHtml(res, 404, NotFoundPage());
  }

  // Valid only while the shop runs, as the port is 0 before Start and after Stop.
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

  void GetCataloguePage(const httplib::Request&, httplib::Response& res) const {
    SendHtml(res, 200, site.cataloguePage);
  }

  // Every answer goes through here, so the log sees each request before its answer is sent.
  httplib::Server::Handler Logged(void (Impl::*handler)(const httplib::Request&, httplib::Response&) const) const {
    // Captures the bare `this`. That holds because the Impl stays at one address behind its
    // unique_ptr, and the destructor stops the server before the Impl goes.
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      (this->*handler)(req, res);
      Log(req, res);
    };
  }
};

// Only stores the options; the catalogue is not read and no port is opened until Start.
DemoShop::DemoShop(DemoShopOptions options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

// The thread has to be joined first: destroying a joinable std::thread ends the program.
DemoShop::~DemoShop() { Stop(); }

// Does nothing when the shop already runs. On failure it returns false with the reason in Error(),
// and the server is gone, so Start can be tried again.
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

  // The chosen port goes into a local variable and the options keep their 0, so a later Start asks
  // the system for a free port again.
  int port = d.options.port;
  if (port == 0)
    port = d.server->bind_to_any_port("127.0.0.1");
  else if (!d.server->bind_to_port("127.0.0.1", port))
    port = -1;
  if (port <= 0)
    return d.Fail("cannot listen on 127.0.0.1:" + std::to_string(d.options.port) +
                  (d.options.port ? ": the port is taken or not allowed" : ""));
  d.port = port;
  // Needs d.port, which BaseUrl reads, and must finish before the thread starts, since handlers
  // read `site` without a lock.
  d.site = SiteBuilder(d.catalogue, d.pictures, d.BaseUrl()).Build();

  const std::string product = std::string(kApi) + R"(/products/(\d+))";
  // The first pattern that matches the whole path wins.
  auto& server = *d.server;
  // An id is digits only, so this pattern cannot match the longer "/variations" paths, and the
  // order of these three does not matter.
  server.Get(product, d.Logged(&Impl::GetProduct));
  server.Get(product + "/variations", d.Logged(&Impl::ListVariations));
  server.Get(product + R"(/variations/(\d+))", d.Logged(&Impl::GetVariation));
  server.Get("/images/(.*)", d.Logged(&Impl::GetPicture));
  server.Get("/product/([^/]+)/?", d.Logged(&Impl::GetProductPage));
  server.Get("/", d.Logged(&Impl::GetCataloguePage));
  // Matches any path and so must stay after the other GET routes. The lines below do the same for
  // the other methods, so a POST to an existing product is also answered with 404.
  server.Get(".*", d.Logged(&Impl::NoRoute));
  server.Post(".*", d.Logged(&Impl::NoRoute));
  server.Put(".*", d.Logged(&Impl::NoRoute));
  server.Patch(".*", d.Logged(&Impl::NoRoute));
  server.Delete(".*", d.Logged(&Impl::NoRoute));

  d.finished = false;
  d.thread = std::thread([&d] {
    // Blocks until stop() is called or the loop fails; the flag after it tells Start about an
    // early end.
    d.server->listen_after_bind();
    d.finished = true;
  });
  // stop() only works once the server has begun its loop; waiting here makes Stop() safe at
  // any time after Start() returns. The loop begins at once: the port is bound already.
  while (!d.server->is_running() && !d.finished) std::this_thread::yield();
  // The thread must be joined here, or Running() would report true for a server that has ended.
  if (d.finished) {
    d.thread.join();
    return d.Fail("the server on 127.0.0.1:" + std::to_string(port) + " stopped at once");
  }
  return true;
}

// Does nothing when no thread is there, so it may be called twice or before Start. The server
// object is dropped only after the join, because the thread uses it until then. The catalogue,
// account and rendered site stay in memory until the next Start.
void DemoShop::Stop() {
  auto& d = *impl_;
  if (!d.thread.joinable()) return;
  d.server->stop();
  d.thread.join();
  d.server.reset();
  d.port = 0;
}

bool DemoShop::Running() const { return impl_->thread.joinable(); }
// Holds the reason of the last failed Start; a new attempt clears it first.
const std::string& DemoShop::Error() const { return impl_->error; }
// The port really bound, also when the options asked for 0; it is 0 while the shop is stopped.
int DemoShop::Port() const { return impl_->port; }
std::string DemoShop::BaseUrl() const { return impl_->BaseUrl(); }
// Filled in by Start, so read it after a successful one. The reference leads into the Impl and
// ends with this object.
const DemoShopAccount& DemoShop::Account() const { return impl_->account; }
const DemoShopCatalogue& DemoShop::Catalogue() const { return impl_->catalogue; }

}  // namespace Pelmora::Runner
