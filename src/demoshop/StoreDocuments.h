#pragma once

#include <map>
#include <string>

#include "demoshop/Catalogue.h"
#include "demoshop/Documents.h"

namespace Pelmora::Demo {

inline constexpr const char* kStoreApi = "/wp-json/wc/store/v1";

// The catalogue as WooCommerce's public Store API gives it, which needs no account: a product
// with its attributes' terms and its variations' sizes, and each variation by its own id (with
// its parent). Prices are whole numbers of cents. Keyed by product and variation id alike.
std::map<long, std::string> BuildStoreDocuments(const DemoShopCatalogue& catalogue, const ShopPictures& pictures,
                                                const std::string& base);

// "245" and "249.5" as cents: "24500" and "24950".
std::string MinorUnits(const std::string& price);

}  // namespace Pelmora::Demo
