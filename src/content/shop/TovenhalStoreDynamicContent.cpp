/*
 * Loads a product from the shop's Store API into a record and lays one of its variations over it.
 * ProcessResponse keeps the product's variation list, its default size and whether it was refused;
 * choosing and checking a variation read that state, so the product answer must be processed
 * first. When the link names no listed variation, ProcessResponseTask picks one by size and
 * fetches it by id, because price, picture and description are read from the variation's own
 * answer. Sizes are attribute numbers divided by 100, with 0 standing for no size.
 */
#include "content/shop/TovenhalStoreDynamicContent.h"

#include <charconv>
#include <cmath>

#include "content/Content.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/text/HtmlEntities.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Tovenhal {

using Platform::Log;

namespace {
std::string Description(const std::string& html) { return Platform::DecodeEntities(Content::StripTags(html)); }
}  // namespace

// The price is a whole number of minor units: "24900" with currency_minor_unit 2 gives 249. Empty
// or overflowing text, text with anything after the digits ("249.00"), or a minor unit outside 0
// to 9 gives 0.
float TovenhalStoreDynamicContent::MainUnitPrice(const Prices& prices) {
  long long minor = 0;
  const char* end = prices.price.data() + prices.price.size();
  const auto [ptr, ec] = std::from_chars(prices.price.data(), end, minor);
  if (ec != std::errc() || ptr != end || prices.currency_minor_unit < 0 || prices.currency_minor_unit > 9) return 0;
  return static_cast<float>(static_cast<double>(minor) / std::pow(10.0, prices.currency_minor_unit));
}

// Takes the attribute's first term, or with `defaultTerm` the first one marked default: "70" gives
// 0.7. An attribute without such a term is passed over, and 0 means none was found.
float TovenhalStoreDynamicContent::AttributeSize(const StoreProduct& product, const std::string& attribute,
                                                 bool defaultTerm) const {
  for (const auto& a : product.attributes) {
    if (a.name != attribute) continue;
    for (const auto& term : a.terms)
      if (!defaultTerm || term.isDefault) return Platform::ParseFloat(term.name) / 100.0f;
  }
  return 0;
}

// Parses and divides just as AttributeSize does, so equal texts give equal floats and
// ChooseVariation can compare them with ==.
float TovenhalStoreDynamicContent::EntrySize(const VariationEntry& entry, const std::string& attribute) const {
  for (const auto& a : entry.attributes)
    if (a.name == attribute) return Platform::ParseFloat(a.value) / 100.0f;
  return 0;
}

// The pointer is into variations_, so it holds only until ProcessResponse clears or replaces that
// list.
const TovenhalStoreDynamicContent::VariationEntry* TovenhalStoreDynamicContent::FindEntry(const std::string& id) const {
  for (const auto& entry : variations_)
    if (entry.id == id) return &entry;
  return nullptr;
}

// An axis without a size keeps the record's value, so a variation naming only its height leaves
// the width already there.
void TovenhalStoreDynamicContent::ApplySize(float width, float height, Content& record) const {
  if (width > 0) record.dimensions.x = width;
  if (height > 0) record.dimensions.y = height;
}

void TovenhalStoreDynamicContent::ProcessResponse(const std::string& json, Content& record) {
  // Set until the answer has mapped and is purchasable: both early returns leave it true and the
  // list empty, so nothing of an earlier product can be matched.
  refused_ = true;
  variations_.clear();
  defaultSize_.reset();
  const auto product = MapResponse<StoreProduct>(json);
  if (!product) return;
  // The Store API also answers for a draft; only what can be bought is for visitors.
  if (!product->is_purchasable) {
    ThrowError("Product " + product->id + " is not for sale (a draft, or without a price).",
               Dict::Error::CONTENT_NOT_FOUND);
    return;
  }
  refused_ = false;
  variations_ = product->variations;
  record.id = product->id;
  record.articleCode = product->sku;
  if (!product->images.empty()) record.src = product->images.front().src;
  record.title = Platform::DecodeEntities(product->name);
  record.description = Description(product->description);
  record.price = MainUnitPrice(product->prices);
  record.webPage = product->permalink;
  ApplySize(AttributeSize(*product, widthAttribute, false), AttributeSize(*product, heightAttribute, false), record);
  const Platform::Vector3 defaults{AttributeSize(*product, widthAttribute, true),
                                   AttributeSize(*product, heightAttribute, true), 0};
  // A default for one axis alone is dropped, since a target needs both.
  if (defaults.x > 0 && defaults.y > 0) defaultSize_ = defaults;
}

const TovenhalStoreDynamicContent::VariationEntry* TovenhalStoreDynamicContent::ChooseVariation(
    Platform::Vector3 requested, Platform::Vector3 productSize) const {
  // With 0.5 x 0 requested and a product size of 0.7 x 1.0, the target becomes 0.5 x 1.0.
  const bool sized = requested.x != 0 || requested.y != 0;
  std::optional<Platform::Vector3> target = defaultSize_;
  // Per axis, the requested size when the link gave one, else what the product says.
  if (sized)
    target = Platform::Vector3{requested.x != 0 ? requested.x : productSize.x,
                               requested.y != 0 ? requested.y : productSize.y, 0};
  if (target)
    for (const auto& entry : variations_)
      if (EntrySize(entry, heightAttribute) == target->y && EntrySize(entry, widthAttribute) == target->x)
        return &entry;
  // A requested size that no entry has yields null, leaving the product as it is; only a link
  // without a size falls back to the first entry.
  if (sized || variations_.empty()) return nullptr;
  return &variations_.front();
}

Platform::Task<> TovenhalStoreDynamicContent::ProcessResponseTask(std::string json, ContentPtr record) {
  // Copied first, because ProcessResponse may overwrite the record's dimensions with the product's
  // own first terms.
  const Platform::Vector3 requested = record->dimensions;
  const bool named = record->variationID && !record->variationID->empty();
  ProcessResponse(json, *record);
  co_await Platform::WaitSeconds{0};
  // A named variation is fetched by the pipeline (one of another product is refused then, and
  // the product shown at a size it sells); a product with none has nothing to look up.
  if ((named && FindEntry(*record->variationID)) || refused_ || variations_.empty()) co_return;
  Log::Info("No variation ID provided. Finding variation from dimensions: " + Platform::FormatVector(requested));
  const VariationEntry* chosen = ChooseVariation(requested, record->dimensions);
  if (!chosen) {
    Log::Info("No matching variation.");
    co_return;
  }
  Log::Info("Matched Variation: id " + chosen->id);
  const auto product = PathSegment(record->id);
  const auto variation = PathSegment(chosen->id);
  // An id that cannot stand as a path segment ends the load with an error instead of going into
  // the address.
  if (!product || !variation) {
    ThrowInvalidResponse();
    co_return;
  }
  auto request = CreateRequest(Platform::FormatComposite(variationUrlTemplate.value_or(""), {*product, *variation}));
  Log::Info("HTTP Request: " + request->Url());
  // The record already holds the product's values here, and a failed request leaves them in place.
  if (!co_await SendRequest(request)) co_return;
  ProcessVariationResponse(request->Response().text, *record);
}

void TovenhalStoreDynamicContent::ProcessVariationResponse(const std::string& json, Content& record) {
  const auto variation = MapResponse<StoreProduct>(json);
  if (!variation) return;
  // The Store API answers for any product id: only the product's own list and the variation's
  // parent make it one of this product's.
  const VariationEntry* entry = FindEntry(variation->id);
  if (refused_ || !entry || variation->parent != record.id.value_or("")) {
    ThrowError("Variation " + variation->id + " is not one of product " + record.id.value_or("") + "'s variations.",
               Dict::Error::CONTENT_NOT_FOUND);
    return;
  }
  // Fields the variation leaves empty keep the product's values, and the title stays the
  // product's.
  record.variationID = variation->id;
  if (!variation->sku.empty()) record.articleCode = variation->sku;
  if (!variation->description.empty()) record.description = Description(variation->description);
  if (!variation->prices.price.empty()) record.price = MainUnitPrice(variation->prices);
  if (!variation->permalink.empty()) record.webPage = variation->permalink;
  if (!variation->images.empty()) record.src = variation->images.front().src;
  // The size comes from the product's list entry, not from this answer's attributes, so it is the
  // same one ChooseVariation compared.
  ApplySize(EntrySize(*entry, widthAttribute), EntrySize(*entry, heightAttribute), record);
}

}  // namespace Pelmora::Tovenhal
