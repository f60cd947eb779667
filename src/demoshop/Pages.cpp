/*
 * Writes the shop's HTML pages as complete strings: one catalogue page, and one product page per
 * artwork, stored under its slug. BuildSitePages runs a PageWriter over the catalogue; both kinds
 * of page start with Head, which leaves the body open for them to close. Permalink and ArLink
 * return plain text, so the page code passes their results through Html before they go into an
 * attribute.
 */
#include "demoshop/Pages.h"

namespace Pelmora::Demo {

// Works one character at a time, so the ampersands it writes are not escaped again. Apply it
// exactly once: a second pass would turn "&lt;" into "&amp;lt;". Both kinds of quote are covered,
// so the result also fits inside an attribute value.
std::string Html(std::string_view text) {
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

// The base must have no slash at its end. The JSON documents use this result unescaped and put a
// variation's query straight after the closing slash.
std::string Permalink(const std::string& base, const DemoShopArtwork& artwork) {
  return base + "/product/" + artwork.slug + "/";
}

// Without the variation, the link names only the product and the size: product 12 at 70 high and
// 50 wide gives id=12, height=70 and width=50. With it, variationID stands between the id and the
// height.
std::string ArLink(const DemoShopArtwork& artwork, const DemoShopSize& size, bool withVariation) {
  std::string link = "https://ar.127.0.0.1/?id=" + std::to_string(artwork.id);
  if (withVariation) link += "&variationID=" + std::to_string(size.variationId);
  return link + "&height=" + size.height + "&width=" + size.width;
}

std::string NotFoundPage() {
  return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head><meta charset=\"utf-8\"><title>Niet gevonden</title></head>\n"
         "<body><h1>Pagina niet gevonden</h1><p><a href=\"/\">Naar de catalogus</a></p></body>\n</html>\n";
}

namespace {

// "245" -> "€ 245,00", "249.5" -> "€ 249,50": how the shop shows its prices.
std::string DisplayPrice(const std::string& price) {
  // Without a point, find gives npos and substr keeps the whole text.
  auto point = price.find('.');
  std::string whole = price.substr(0, point);
  std::string cents = point == std::string::npos ? "" : price.substr(point + 1);
  // Pads and then cuts to two digits, without rounding: "5" becomes "500" and then "50", while
  // "999" becomes "99".
  cents = (cents + "00").substr(0, 2);
  return "\u20ac " + whole + "," + cents;
}

// Compares as numbers, since as text "1200" would come before "245". On a tie the earlier size
// stays. The result refers into the artwork, so it lives no longer than that, and stod throws on a
// price that does not start with a number.
const std::string& LowestPrice(const DemoShopArtwork& artwork) {
  const auto* lowest = &artwork.sizes.front().price;
  for (const auto& size : artwork.sizes)
    if (std::stod(size.price) < std::stod(*lowest)) lowest = &size.price;
  return *lowest;
}

class PageWriter {
 public:
  PageWriter(const DemoShopCatalogue& catalogue, std::string base) : catalogue_(catalogue), base_(std::move(base)) {}

  // Takes the title as plain text and escapes it here, so callers must not do so.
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
      // Escaped once here and then used in both links below.
      auto page = Html(Permalink(base_, a));
      html += "<li class=\"artwork\">\n<a href=\"" + page + "\"><img src=\"/images/" + Html(a.picture) + "\" alt=\"" +
              Html(a.name) + "\"></a>\n";
      html += "<h2><a href=\"" + page + "\">" + Html(a.name) + "</a></h2>\n";
      html += "<p class=\"artist\">" + Html(a.artist) + "</p>\n";
      // The lowest price may belong to another size than the link below, which opens the first:
      // sizes at 245 and 180 show "Vanaf € 180,00" with a link to the one at 245.
      html += "<p class=\"price\">Vanaf " + Html(DisplayPrice(LowestPrice(a))) + "</p>\n";
      html += "<p><a class=\"ar\" href=\"" + Html(ArLink(a, first, false)) + "\">Bekijk op je muur (" +
              Html(first.width) + " &times; " + Html(first.height) + " cm)</a> <img class=\"qr\" src=\"/qr/" +
              std::to_string(a.id) + ".png\" alt=\"QR-code: bekijk op je muur\"></p>\n";
      // One artwork also offers another size directly, through a link that names its variation.
      if (i == 1 && a.sizes.size() > 1) {
        // With more than one size, the last is another entry than the first, which the link above
        // already offers.
        const auto& last = a.sizes.back();
        html += "<p><a class=\"ar\" href=\"" + Html(ArLink(a, last, true)) + "\">Bekijk ook in " + Html(last.width) +
                " &times; " + Html(last.height) + " cm</a></p>\n";
      }
      html += "</li>\n";
    }
    return html + "</ul>\n</body>\n</html>\n";
  }

  // Lists the sizes in catalogue order. Each row's link names its variation, so it asks for
  // exactly the size and price of that row.
  std::string ProductPage(const DemoShopArtwork& a) const {
    std::string html = Head(a.name + " - " + catalogue_.shopName);
    html += "<p><a href=\"/\">" + Html(catalogue_.shopName) + "</a></p>\n";
    html += "<h1>" + Html(a.name) + "</h1>\n<p class=\"artist\">" + Html(a.artist) + "</p>\n";
    html += "<img src=\"/images/" + Html(a.picture) + "\" alt=\"" + Html(a.name) + "\">\n";
    // The descriptions are the shop's own markup.
    html += "<div class=\"description\">\n" + a.description + "\n</div>\n";
    html += "<table class=\"sizes\">\n<tr><th>Formaat</th><th>Prijs</th><th></th></tr>\n";
    for (const auto& size : a.sizes) {
      html += "<tr><td>" + Html(size.width) + " &times; " + Html(size.height) + " cm</td><td>" +
              Html(DisplayPrice(size.price)) + "</td><td><a class=\"ar\" href=\"" + Html(ArLink(a, size, true)) +
              "\">Bekijk op je muur</a></td></tr>\n";
    }
    return html + "</table>\n</body>\n</html>\n";
  }

 private:
  // A reference, so the catalogue must outlive the writer; the finished pages are strings of their
  // own and do not need it.
  const DemoShopCatalogue& catalogue_;
  std::string base_;
};

}  // namespace

SitePages BuildSitePages(const DemoShopCatalogue& catalogue, const std::string& base) {
  PageWriter writer(catalogue, base);
  SitePages pages;
  pages.catalogue = writer.CataloguePage();
  // The slug is the key, so slugs must differ between artworks: a repeated one would replace the
  // earlier page.
  for (const auto& artwork : catalogue.artworks) pages.products[artwork.slug] = writer.ProductPage(artwork);
  return pages;
}

}  // namespace Pelmora::Demo
