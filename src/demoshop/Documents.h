#pragma once

#include <map>
#include <string>
#include <vector>

#include "demoshop/Answers.h"
#include "demoshop/Catalogue.h"

namespace Pelmora::Demo {

inline constexpr const char* kShopApi = "/wp-json/wc/v3";

// A picture of the catalogue as the shop serves it, under its file name.
struct ShopPicture {
  std::string bytes;
  std::string contentType;
  long id = 0;  // its media id in the REST API's image objects
};
using ShopPictures = std::map<std::string, ShopPicture>;

// One product's REST API documents, written once.
struct ProductDocuments {
  std::string product;
  std::vector<ShopJson> variations;  // in catalogue order: the default size first
  std::map<long, std::string> variationById;
};

// Every product's documents by product id, their addresses under the shop's base address.
std::map<long, ProductDocuments> BuildProductDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                                       const std::string& base);

}  // namespace Pelmora::Demo
