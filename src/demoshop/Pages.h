#pragma once

#include <map>
#include <string>
#include <string_view>

#include "demoshop/Catalogue.h"

namespace Pelmora::Demo {

// The shop's website: a catalogue page whose links to artworks are AR links, and one page per
// product with an AR link for each size.
struct SitePages {
  std::string catalogue;
  std::map<std::string, std::string> products;  // by slug
};

// The pages, their addresses under the shop's base address.
SitePages BuildSitePages(const DemoShopCatalogue& catalogue, const std::string& base);
std::string NotFoundPage();

// The product page's address (the permalink).
std::string Permalink(const std::string& base, const DemoShopArtwork& artwork);
// The app's own link form: the host "ar." before the shop's host, sizes in centimetres.
std::string ArLink(const DemoShopArtwork& artwork, const DemoShopSize& size, bool withVariation);
// Text escaped for HTML, in content and in attribute values.
std::string Html(std::string_view text);

}  // namespace Pelmora::Demo
