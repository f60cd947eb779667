#pragma once

#include <map>
#include <string>

#include "demoshop/Catalogue.h"
#include "demoshop/Documents.h"

namespace Pelmora::Demo {

inline constexpr const char* kWordpressApi = "/wp-json/wp/v2";

// The shop's site as WordPress's REST API shows it: every picture as a media item under its
// media id, and two posts about the collection. Written once, in the shapes the API gives.
struct WordpressDocuments {
  std::map<long, std::string> media;
  std::map<long, std::string> posts;
};

WordpressDocuments BuildWordpressDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                           const std::string& base);

}  // namespace Pelmora::Demo
