#include "content/WooCommerceDynamicContent.h"

#include <algorithm>

#include "messages/Dict.h"
#include "platform/text/Culture.h"
#include "platform/text/HtmlEntities.h"
#include "platform/text/JsonMapper.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

std::string WooCommerceDynamicContent::WooCommerceProduct::GetDescription() const {
  return Platform::DecodeEntities(Content::StripTags(description));
}

// The REST API writes prices as machine decimals ("249.00") whatever the shop's language; only
// their display follows the visitor's culture.
float WooCommerceDynamicContent::WooCommerceProduct::GetPrice() const {
  return Platform::ParseFloat(price, Platform::Culture::Invariant());
}

std::string WooCommerceDynamicContent::WooCommerceProduct::GetAttribute(const std::string& attribute) const {
  for (const auto& a : attributes) {
    if (a.name != attribute) continue;
    if (!a.option.empty()) return a.option;
    if (!a.options.empty() && !a.options.front().empty()) return a.options.front();
  }
  return "";
}

float WooCommerceDynamicContent::WooCommerceProduct::GetAttributeFloat(const std::string& attribute,
                                                                       const Platform::Culture& culture) const {
  return Platform::ParseFloat(GetAttribute(attribute), culture);
}

void WooCommerceDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  productVariations_.reset();
  const auto product = MapResponse<WooCommerceProduct>(json);
  if (!product) return;
  // A key with read permission also reads drafts and private products, which no visitor may see.
  if (!product->status.empty() && product->status != "publish") {
    ThrowError("Product " + product->id + " is not published (status " + product->status + ").",
               Dict::Error::CONTENT_NOT_FOUND);
    productVariations_.emplace();  // nor any of its variations
    return;
  }
  if (!product->type.empty()) productVariations_ = product->variations;
  ProcessWooCommerceObject(*product, record);
}

bool WooCommerceDynamicContent::IsProductVariation(const std::string& id) const {
  return !productVariations_ ||
         std::find(productVariations_->begin(), productVariations_->end(), id) != productVariations_->end();
}

void WooCommerceDynamicContent::ProcessVariationResponse(const std::string& json, Content& record) {
  const auto variation = MapResponse<WooCommerceProduct>(json);
  if (!variation) return;
  if (!IsProductVariation(variation->id)) {
    ThrowError("Variation " + variation->id + " is not one of product " + record.id.value_or("") + "'s variations.",
               Dict::Error::CONTENT_NOT_FOUND);
    return;
  }
  record.variationID = variation->id;
  ProcessWooCommerceVariation(*variation, record);
}

void WooCommerceDynamicContent::ProcessWooCommerceObject(const WooCommerceProduct& product, Content& record) {
  record.id = product.id;
  record.articleCode = product.sku;
  if (!product.images.empty()) record.src = product.images.front().src;
  record.title = Platform::DecodeEntities(product.name);
  record.description = product.GetDescription();
  record.price = product.GetPrice();
  record.webPage = product.permalink;
}

void WooCommerceDynamicContent::ProcessWooCommerceVariation(const WooCommerceProduct& variation, Content& record) {
  record.variationID = variation.id;
  if (!variation.sku.empty()) record.articleCode = variation.sku;
  if (!variation.name.empty()) record.title = Platform::DecodeEntities(variation.name);
  // The shop wraps a variation's description in markup as it does a product's.
  if (!variation.description.empty()) record.description = variation.GetDescription();
  if (!variation.price.empty()) record.price = variation.GetPrice();
  if (!variation.permalink.empty()) record.webPage = variation.permalink;
  // The API gives a variation one `image` (or null); a list of `images` is still read where an
  // answer has one.
  if (!variation.image.src.empty())
    record.src = variation.image.src;
  else if (!variation.images.empty())
    record.src = variation.images.front().src;
}

}  // namespace Pelmora
