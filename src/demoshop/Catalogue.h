#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Pelmora::Demo {

// The account that the demo shop's REST API accepts through Basic authorization. The password
// is a secret: it never goes into a log line, an error text or printed output.
struct DemoShopAccount {
  std::string user;
  std::string password;
};

// One size of an artwork, sold as one variation of its product. Height and width are
// centimetre texts exactly as the shop's size attributes write them ("70", "42.5").
struct DemoShopSize {
  long variationId = 0;
  std::string height;
  std::string width;
  std::string price;                   // decimal text with a point: "245" or "249.50"
  std::string sku;                     // the artwork's sku followed by "-WIDTHxHEIGHT"
  std::optional<std::string> picture;  // the variation's own picture, when it has one
};

struct DemoShopArtwork {
  long id = 0;
  std::string slug;  // the product page is /product/SLUG/
  std::string name;
  std::string artist;
  std::string category;
  std::string technique;
  std::string sku;
  std::string shortDescription;     // HTML
  std::string description;          // HTML
  std::string picture;              // the main picture, a file in the catalogue's picture folder
  std::vector<DemoShopSize> sizes;  // never empty; the first is the default size

  const DemoShopSize* FindVariation(long variationId) const;
};

struct DemoShopCatalogue {
  std::string shopName;
  DemoShopAccount account;
  std::vector<DemoShopArtwork> artworks;  // never empty
  std::filesystem::path pictureFolder;    // "images" beside the catalogue file

  const DemoShopArtwork* Find(long id) const;
  // Every picture file named by the catalogue, each once, in catalogue order.
  std::vector<std::string> Pictures() const;
};

struct DemoShopCatalogueResult {
  std::optional<DemoShopCatalogue> catalogue;
  std::string error;  // why there is no catalogue; never contains the account
};

// Reads a catalogue file and checks it: unique product and variation ids, positive sizes, no
// size twice for one artwork, plain picture file names (.jpg, .jpeg or .png, no folders). It
// does not open the pictures.
DemoShopCatalogueResult LoadDemoShopCatalogue(const std::filesystem::path& file);

// The catalogue bundled with the app: assets/demo-shop/catalogue.json.
std::filesystem::path DefaultDemoShopCatalogue();

// The catalogue's account with each part replaced by PELMORA_DEMO_SHOP_USER or
// PELMORA_DEMO_SHOP_PASSWORD when that variable is set and not empty.
DemoShopAccount DemoShopAccountFromEnvironment(DemoShopAccount fromCatalogue);

}  // namespace Pelmora::Demo
