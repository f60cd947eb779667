#include "content/shop/TovenhalDynamicContent.h"

#include <charconv>
#include <functional>
#include <memory>
#include <optional>

#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/BackgroundWork.h"
#include "platform/text/JsonMapper.h"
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

Platform::Task<> TovenhalDynamicContent::ProcessResponseTask(std::string json, ContentPtr record) {
  if (record->variationID && !record->variationID->empty()) {
    co_await DynamicContent::ProcessResponseTask(std::move(json), record);
    co_return;
  }
  const Platform::Vector3 requested = record->dimensions;
  Log::Info("No variation ID provided. Finding variation from dimensions: " + Platform::FormatVector(requested));
  ProcessResponse(json, *record);
  // Per axis, the requested size when the link gave one, else what the product says.
  const Platform::Vector3 target{requested.x != 0 ? requested.x : record->dimensions.x,
                                 requested.y != 0 ? requested.y : record->dimensions.y, 0};
  co_await ProcessVariationFromDimensions(record, target);
}

Platform::Task<> TovenhalDynamicContent::ProcessVariationFromDimensions(ContentPtr record, Platform::Vector3 target) {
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
    if (!co_await SendRequest(request)) co_return;
    // A page of 100 records is the heaviest parse of the road: it is walked off the main
    // thread, so the frame its answer lands in stays short. (The work is made outside the
    // co_await: g++ 12 destroyed a temporary made inside it twice.)
    auto walked = std::make_shared<VariationSearch>();
    std::function<void()> walk = [walked, request, target, height = heightAttribute, width = widthAttribute,
                                  culture = Platform::Culture::Current()] {
      *walked = FindVariation(request->Response().text, target, height, width, culture);
    };
    const Platform::Completion done = Platform::RunInBackground(GetEngine().GetServices(), std::move(walk));
    co_await done;
    const auto& response = request->Response();
    if (ApplyVariation(std::move(*walked), *record) != MatchResult::NoMatch) co_return;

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

TovenhalDynamicContent::VariationSearch TovenhalDynamicContent::FindVariation(std::string_view json,
                                                                              Platform::Vector3 target,
                                                                              const std::string& heightAttribute,
                                                                              const std::string& widthAttribute,
                                                                              const Platform::Culture& culture) {
  // Walked, not built: a long list is read only up to its first match.
  VariationSearch search;
  search.walk = Platform::WalkJsonArray<Variation>(json, [&](Variation& variation) {
    const float height = variation.GetAttributeFloat(heightAttribute, culture) / 100.0f;
    const float width = variation.GetAttributeFloat(widthAttribute, culture) / 100.0f;
    if (height != target.y || width != target.x) return false;
    search.match = std::move(variation);
    return true;
  });
  return search;
}

TovenhalDynamicContent::MatchResult TovenhalDynamicContent::ApplyVariation(VariationSearch search, Content& record) {
  if (search.walk == Platform::JsonWalk::Malformed) {
    Log::Info("Could not parse JSON array.");
    ThrowError("Malformed server response for variations.");
    return MatchResult::Malformed;
  }
  if (!search.match) return MatchResult::NoMatch;
  const Variation& match = *search.match;
  Log::Info("Matched Variation: id " + match.id + " (price: " + match.price + ")");
  record.variationID = match.id;
  if (!match.price.empty()) record.price = match.GetPrice();
  record.webPage = match.permalink;
  return MatchResult::Matched;
}

}  // namespace Pelmora::Tovenhal
