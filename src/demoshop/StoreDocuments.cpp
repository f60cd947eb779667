/*
 * Turns the catalogue into finished JSON texts, looked up by id. One pass over an artwork's sizes
 * writes a document for each variation and also collects the short list of variations that the
 * artwork's own document carries, so that one is written after the loop. Products and variations
 * share one map, so their ids must differ across the whole catalogue: a repeated id replaces the
 * earlier document.
 */
#include "demoshop/StoreDocuments.h"

#include <set>

#include "demoshop/Pages.h"

namespace Pelmora::Demo {
namespace {

using Json = ShopJson;

// These names label the attributes of a product and the values of its variations; a client pairs
// the two by name, so both sides use the same constants.
constexpr const char* kHeight = "Hoogte (cm)";
constexpr const char* kWidth = "Breedte (cm)";

// The regular and sale price are the same amount, so no discount shows. The minor unit of 2 must
// agree with the two decimals MinorUnits writes: "89.95" goes out as "8995".
Json Prices(const std::string& price) {
  return Json{{"price", MinorUnits(price)},
              {"regular_price", MinorUnits(price)},
              {"sale_price", MinorUnits(price)},
              {"currency_code", "EUR"},
              {"currency_symbol", "€"},
              {"currency_minor_unit", 2},
              {"currency_decimal_separator", ","},
              {"currency_thousand_separator", "."}};
}

// A picture that was not loaded gives an empty list instead of a link that leads nowhere.
Json Images(const std::string& base, const std::string& picture, const ShopPictures& pictures) {
  const auto it = pictures.find(picture);
  if (it == pictures.end()) return Json::array();
  return Json::array({Json{{"id", it->second.id}, {"src", base + "/images/" + picture}, {"name", picture}}});
}

// Lists the distinct values of one field, height or width, in the order the sizes first show them.
// Widths 70, 50 and 70 give the terms 70 and 50, with 70 the default because the first size has
// it.
Json Terms(const DemoShopArtwork& artwork, std::string DemoShopSize::*field) {
  Json terms = Json::array();
  std::set<std::string> seen;
  for (const auto& size : artwork.sizes) {
    const std::string& value = size.*field;
    if (!seen.insert(value).second) continue;
    terms.push_back(Json{{"name", value}, {"slug", value}, {"default", value == artwork.sizes.front().*field}});
  }
  return terms;
}

}  // namespace

// Works on the text itself, so no rounding of a float can shift a cent. A price without a point is
// taken whole, and decimals past the second are cut, not rounded: "1.999" gives "199".
std::string MinorUnits(const std::string& price) {
  const auto point = price.find('.');
  std::string whole = price.substr(0, point);
  std::string cents = point == std::string::npos ? "" : price.substr(point + 1);
  // Padding comes before cutting, so one decimal counts as tens of cents: "5" becomes "500" and
  // then "50".
  cents = (cents + "00").substr(0, 2);
  whole += cents;
  // Leading zeros go, so "0.50" passes through "050" to "50"; a text of zeros alone becomes "0".
  const auto first = whole.find_first_not_of('0');
  return first == std::string::npos ? "0" : whole.substr(first);
}

// Every artwork must have at least one size, since the first one gives the product its price.
std::map<long, std::string> BuildStoreDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                                const std::string& base) {
  std::map<long, std::string> documents;
  for (const auto& artwork : catalogue.artworks) {
    const std::string permalink = Permalink(base, artwork);
    Json product{{"id", artwork.id},
                 {"parent", 0},
                 {"type", "variable"},
                 {"name", artwork.name},
                 {"permalink", permalink},
                 {"sku", artwork.sku},
                 {"short_description", artwork.shortDescription},
                 {"description", artwork.description},
                 {"images", Images(base, artwork.picture, pictures)},
                 {"prices", Prices(artwork.sizes.front().price)},
                 {"is_purchasable", true}};
    product["attributes"] = Json::array({
        Json{{"id", 1},
             {"name", kHeight},
             {"taxonomy", "pa_hoogte-cm"},
             {"has_variations", true},
             {"terms", Terms(artwork, &DemoShopSize::height)}},
        Json{{"id", 2},
             {"name", kWidth},
             {"taxonomy", "pa_breedte-cm"},
             {"has_variations", true},
             {"terms", Terms(artwork, &DemoShopSize::width)}},
    });
    Json variations = Json::array();
    for (const auto& size : artwork.sizes) {
      variations.push_back(Json{{"id", size.variationId},
                                {"attributes", Json::array({Json{{"name", kHeight}, {"value", size.height}},
                                                            Json{{"name", kWidth}, {"value", size.width}}})}});
      // The query keys in the link are "attribute_" followed by the taxonomy names above, so these
      // change together. A size without its own picture gets an empty image list, not the
      // artwork's picture.
      Json variation{{"id", size.variationId},
                     {"parent", artwork.id},
                     {"type", "variation"},
                     {"name", artwork.name},
                     {"permalink",
                      permalink + "?attribute_pa_hoogte-cm=" + size.height + "&attribute_pa_breedte-cm=" + size.width},
                     {"sku", size.sku},
                     {"description", ""},
                     {"images", size.picture ? Images(base, *size.picture, pictures) : Json::array()},
                     {"prices", Prices(size.price)},
                     {"attributes", Json::array()},
                     {"variations", Json::array()},
                     {"is_purchasable", true}};
      documents[size.variationId] = JsonAnswer(200, variation).body;
    }
    product["variations"] = std::move(variations);
    documents[artwork.id] = JsonAnswer(200, product).body;
  }
  return documents;
}

}  // namespace Pelmora::Demo
