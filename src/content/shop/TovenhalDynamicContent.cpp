#include "content/shop/TovenhalDynamicContent.h"

#include <charconv>
#include <optional>

#include "app/Utils.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Tovenhal {

using Platform::Log;

void TovenhalDynamicContent::ProcessWooCommerceObject(const WooCommerceProduct& product, Content& record) {
  WooCommerceDynamicContent::ProcessWooCommerceObject(product, record);
  ProcessDimensions(product, record);
}

void TovenhalDynamicContent::ProcessWooCommerceVariation(const WooCommerceProduct& variation, Content& record) {
  WooCommerceDynamicContent::ProcessWooCommerceVariation(variation, record);
  ProcessDimensions(variation, record);
}

void TovenhalDynamicContent::ProcessDimensions(const WooCommerceProduct& product, Content& record) {
  const float width = product.GetAttributeFloat(widthAttribute) / 100.0f;
  if (width > 0) record.dimensions.x = width;
  const float height = product.GetAttributeFloat(heightAttribute) / 100.0f;
  if (height > 0) record.dimensions.y = height;
}

Platform::Task<> TovenhalDynamicContent::_ProcessResponse(std::string json, ContentPtr record) {
  if (record->variationID && !record->variationID->empty()) {
    co_await DynamicContent::_ProcessResponse(std::move(json), record);
    co_return;
  }
  const Platform::Vector3 requested = record->dimensions;
  Log::Info("No variation ID provided. Finding variation from dimensions: " + Platform::FormatVector(requested));
  ProcessResponse(json, *record);
  // Per axis, the requested size when the link gave one, else what the product says.
  const Platform::Vector3 target{requested.x != 0 ? requested.x : record->dimensions.x,
                                 requested.y != 0 ? requested.y : record->dimensions.y, 0};
  co_await _ProcessVariationFromDimensions(record, target);
}

Platform::Task<> TovenhalDynamicContent::_ProcessVariationFromDimensions(ContentPtr record, Platform::Vector3 target) {
  // The id is the product answer's own.
  const auto product = PathSegment(record->id);
  if (!product) {
    ThrowError("The product's id '" + record->id.value_or("") + "' cannot name its variations.",
               Dict::Error::INVALID_SERVER_RESPONSE);
    co_return;
  }
  const std::string base =
      shopBaseUrl.value_or("") + Platform::FormatComposite("/wp-json/wc/v3/products/{0}/variations", {*product});
  // The shop answers in pages; ask for the largest and walk on while nothing matched.
  for (int page = 1; page <= maxVariationPages; ++page) {
    const std::string address = base + "?per_page=100" + (page > 1 ? "&page=" + std::to_string(page) : "");
    Log::Info("Tovenhal Variations HTTP Request: " + address);
    auto request = CreateRequest(address);
    if (!co_await _SendRequest(request)) co_return;
    const auto& response = request->Response();
    if (ProcessVariationsResponse(response.text, *record, target) != MatchResult::NoMatch) co_return;

    int totalPages = 1;
    if (auto header = response.Header("X-WP-TotalPages")) {
      int parsed = 0;
      auto [ptr, ec] = std::from_chars(header->data(), header->data() + header->size(), parsed);
      if (ec == std::errc() && parsed > 0) totalPages = parsed;
    }
    if (page >= totalPages) break;
  }
  Log::Info("No matching variation.");
}

TovenhalDynamicContent::MatchResult TovenhalDynamicContent::ProcessVariationsResponse(const std::string& json,
                                                                                      Content& record,
                                                                                      Platform::Vector3 target) {
  // Walked, not built: a long list is read only up to its first match.
  std::optional<Variation> match;
  const auto walk = Utils::WalkJsonArray<Variation>(json, [&](Variation& variation) {
    const float height = variation.GetAttributeFloat(heightAttribute) / 100.0f;
    const float width = variation.GetAttributeFloat(widthAttribute) / 100.0f;
    if (height != target.y || width != target.x) return false;
    match = std::move(variation);
    return true;
  });
  if (walk == Platform::JsonWalk::Malformed) {
    ThrowError("Malformed server response for variations.");
    return MatchResult::Malformed;
  }
  if (!match) return MatchResult::NoMatch;
  Log::Info("Matched Variation: id " + match->id + " (price: " + match->price + ")");
  record.variationID = match->id;
  if (!match->price.empty()) record.price = match->GetPrice();
  record.webPage = match->permalink;
  return MatchResult::Matched;
}

}  // namespace Pelmora::Tovenhal
