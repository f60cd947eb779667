/*
 * Turns the catalogue into WooCommerce-shaped JSON. BuildProductDocuments walks the artworks in
 * catalogue order with one DocumentWriter, which supplies the picture ids and the base address
 * that the image and link fields need. An artwork gives one product text, and each of its sizes
 * gives a variation that is kept twice: as a JSON value in the ordered list and as text under its
 * id. The pictures must be loaded first, because their ids go into the image objects. Dates and
 * sales figures follow from an artwork's place in the catalogue, so reordering it changes them.
 */
#include "demoshop/Documents.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "demoshop/Pages.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Demo {
namespace {

constexpr const char* kHeightAttribute = "Hoogte (cm)";
constexpr const char* kWidthAttribute = "Breedte (cm)";
// The product's options, its default attributes and its variations all use these same ids and
// names, so that a client can match them; change them together.
constexpr long kHeightAttributeId = 1;
constexpr long kWidthAttributeId = 2;

using Json = ShopJson;

// A run of other characters becomes one hyphen, with none at the start or the end: "Olie & acryl"
// gives "olie-acryl". A text without ASCII letters or digits gives an empty slug.
std::string Slugify(const std::string& text) {
  std::string slug;
  for (char c : text) {
    // isalnum is undefined for a negative char, which a UTF-8 byte can be. The limit of 0x80 keeps
    // such bytes out in any locale, so "Café" becomes "caf".
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80)
      slug += c;
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return Platform::ToLowerAscii(slug);
}

class DocumentWriter {
 public:
  DocumentWriter(const ShopPictures& pictures, std::string base) : pictures_(pictures), base_(std::move(base)) {}

  // Derived from the index alone, so a product, its image and its variations agree. The day stays
  // within 4 to 27 and the minute below 60, so the date is valid for any index: index 25 gives day
  // 5 and minute 55.
  static std::string Date(std::size_t index) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-03-%02zuT10:%02zu:00", 4 + index % 24, (index * 7) % 60);
    return text;
  }

  // The name must be a key of the loaded pictures: at() throws for one that is not there.
  Json Image(const std::string& name, const std::string& alt, const std::string& date) const {
    Json image;
    image["id"] = pictures_.at(name).id;
    image["date_created"] = date;
    image["date_created_gmt"] = date;
    image["src"] = base_ + "/images/" + name;
    // Cuts only the last extension: "zee.nacht.jpg" becomes "zee.nacht".
    image["name"] = name.substr(0, name.rfind('.'));
    image["alt"] = alt;
    return image;
  }

  // The product's form of an attribute, with all its values in a list; Option writes the form with
  // a single value. The variation flag marks an attribute by which the sizes differ.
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

  // Each relation holds an array of link objects, even for a single link, as the WordPress REST
  // API does.
  static Json Links(const std::vector<std::pair<const char*, std::string>>& links) {
    Json json = Json::object();
    for (const auto& [rel, href] : links) json[rel] = Json::array({Json{{"href", href}}});
    return json;
  }

  // Needs at least one size: the first supplies the price and the default attributes.
  Json Product(const DemoShopArtwork& artwork, std::size_t index) const {
    const auto& first = artwork.sizes.front();
    // Each size attribute offers its values in the order of the sizes, so the first option of
    // each is the default size.
    Json heights = Json::array(), widths = Json::array(), variationIds = Json::array();
    for (const auto& size : artwork.sizes) {
      // Values are compared as text and keep their first place: heights 70, 100, 70 give the
      // options 70, 100. Sorting them could move the default size from the front.
      if (std::find(heights.begin(), heights.end(), size.height) == heights.end()) heights.push_back(size.height);
      if (std::find(widths.begin(), widths.end(), size.width) == widths.end()) widths.push_back(size.width);
      variationIds.push_back(size.variationId);
    }
    Json attributes = Json::array();
    attributes.push_back(Attribute(kHeightAttributeId, kHeightAttribute, 0, true, heights));
    attributes.push_back(Attribute(kWidthAttributeId, kWidthAttribute, 1, true, widths));
    // The technique is the same for all sizes, so it is no variation attribute, and its id 0 keeps
    // it apart from the two size attributes.
    if (!artwork.technique.empty())
      attributes.push_back(Attribute(0, "Techniek", 2, false, Json::array({artwork.technique})));

    Json p;
    p["id"] = artwork.id;
    p["name"] = artwork.name;
    p["slug"] = artwork.slug;
    p["permalink"] = Permalink(base_, artwork);
    p["date_created"] = Date(index);
    p["date_created_gmt"] = Date(index);
    p["date_modified"] = Date(index);
    p["date_modified_gmt"] = Date(index);
    p["type"] = "variable";
    p["status"] = "publish";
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
    p["total_sales"] = 3 + static_cast<long>(index) * 5;
    p["virtual"] = false;
    p["downloadable"] = false;
    p["stock_status"] = "instock";
    p["categories"] = Json::array();
    if (!artwork.category.empty()) {
      Json category;
      // Equal category names get the same id, from 20 to 69. The number depends on the standard
      // library's hash, so nothing should count on a fixed value.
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
    p["_links"] = Links({{"self", ProductUrl(artwork.id)}, {"collection", base_ + kShopApi + "/products"}});
    return p;
  }

  // The index is the artwork's place in the catalogue, which gives the variation its product's
  // dates; the position is the size's place within the artwork.
  Json Variation(const DemoShopArtwork& artwork, const DemoShopSize& size, std::size_t index,
                 std::size_t position) const {
    Json v;
    v["id"] = size.variationId;
    v["date_created"] = Date(index);
    v["date_modified"] = Date(index);
    v["description"] = "";
    v["permalink"] =
        Permalink(base_, artwork) + "?attribute_pa_hoogte-cm=" + size.height + "&attribute_pa_breedte-cm=" + size.width;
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
    // Stays an empty list when the size has no picture of its own; the product's main picture is
    // not repeated here.
    v["images"] = Json::array();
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

 private:
  std::string ProductUrl(long id) const { return base_ + kShopApi + "/products/" + std::to_string(id); }

  // Held by reference, so the pictures must outlive the writer; the base address is its own copy.
  const ShopPictures& pictures_;
  std::string base_;
};

}  // namespace

std::map<long, ProductDocuments> BuildProductDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                                       const std::string& base) {
  DocumentWriter writer(pictures, base);
  std::map<long, ProductDocuments> products;
  for (std::size_t i = 0; i < catalogue.artworks.size(); ++i) {
    const auto& artwork = catalogue.artworks[i];
    auto& docs = products[artwork.id];
    docs.product = writer.Product(artwork, i).dump(-1, ' ', true);
    for (std::size_t v = 0; v < artwork.sizes.size(); ++v) {
      auto json = writer.Variation(artwork, artwork.sizes[v], i, v);
      // The text must be made before the next line moves the value into the list.
      docs.variationById[artwork.sizes[v].variationId] = json.dump(-1, ' ', true);
      docs.variations.push_back(std::move(json));
    }
  }
  return products;
}

}  // namespace Pelmora::Demo
