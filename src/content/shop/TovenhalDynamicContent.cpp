#include "content/shop/TovenhalDynamicContent.h"

#include <algorithm>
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
  // The size the product's page opens with, when its defaults name one.
  WooCommerceProduct defaults;
  defaults.attributes = product.default_attributes;
  const float height = defaults.GetAttributeFloat(heightAttribute) / 100.0f;
  const float width = defaults.GetAttributeFloat(widthAttribute) / 100.0f;
  defaultSize_.reset();
  if (height > 0 && width > 0) defaultSize_ = Platform::Vector3{width, height, 0};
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
  const Platform::Vector3 requested = record->dimensions;
  sized_.clear();
  nextSizesPage_ = 1;
  if (record->variationID && !record->variationID->empty()) {
    co_await DynamicContent::ProcessResponseTask(std::move(json), record);
    // A variation of another product is refused when it arrives; the product is then shown at
    // a size it sells, as without one.
    if (IsProductVariation(*record->variationID)) co_return;
  } else {
    Log::Info("No variation ID provided. Finding variation from dimensions: " + Platform::FormatVector(requested));
    defaultSize_.reset();
    ProcessResponse(json, *record);
  }
  // A product that lists no variations (a simple one, or one refused) has none to look up.
  if (productVariations_ && productVariations_->empty()) {
    nextSizesPage_ = 0;
    co_return;
  }
  VariationWanted wanted;
  if (requested.x == 0 && requested.y == 0) {
    // No size in the link: the size the product's page opens with, else its first variation;
    // never the first option of each attribute, a combination that may not be for sale.
    wanted.size = defaultSize_;
    wanted.fallback = true;
    if (productVariations_) wanted.fallbackId = productVariations_->front();
  } else {
    // Per axis, the requested size when the link gave one, else what the product says.
    wanted.size = Platform::Vector3{requested.x != 0 ? requested.x : record->dimensions.x,
                                    requested.y != 0 ? requested.y : record->dimensions.y, 0};
  }
  co_await ProcessVariationFromDimensions(record, wanted);
}

Platform::Task<> TovenhalDynamicContent::ProcessVariationFromDimensions(ContentPtr record, VariationWanted wanted) {
  // The id is the product answer's own.
  const auto product = PathSegment(record->id);
  if (!product) {
    ThrowError("The product's id '" + record->id.value_or("") + "' cannot name its variations.",
               Dict::Error::INVALID_SERVER_RESPONSE);
    co_return;
  }
  const std::string base =
      shopBaseUrl.value_or("") + Platform::FormatComposite("/wp-json/wc/v3/products/{0}/variations", {*product});
  std::optional<Variation> fallback;
  // The shop answers in pages; ask for the largest and walk on while nothing matched.
  for (int page = 1; page <= maxVariationPages; ++page) {
    const std::string address = base + "?per_page=100" + (page > 1 ? "&page=" + std::to_string(page) : "");
    Log::Info("Tovenhal Variations HTTP Request: " + address);
    auto request = CreateRequest(address);
    if (!co_await SendRequest(request)) co_return;
    auto walked = std::make_shared<VariationSearch>();
    walked->fallback = std::move(fallback);
    const Platform::Completion done = WalkPage(request, wanted, walked);
    co_await done;
    if (walked->walk == Platform::JsonWalk::Malformed && !walked->match) {
      Log::Info("Could not parse JSON array.");
      ThrowError("Malformed server response for variations.", Dict::Error::INVALID_VARIATIONS_RESPONSE);
      co_return;
    }
    KeepSizes(*walked, page, TotalPages(request->Response()));
    // A fault after the match leaves the sizes read before it, and no more.
    if (walked->walk == Platform::JsonWalk::Malformed) {
      Log::Warning("The variations after the match could not be read.");
      nextSizesPage_ = 0;
    }
    if (walked->match) {
      ApplyVariation(*walked->match, *record);
      co_return;
    }
    fallback = std::move(walked->fallback);
    // Without a size to find, the fallback is all that is looked for.
    if (!wanted.size && fallback) break;
    if (nextSizesPage_ == 0) break;
  }
  if (fallback) {
    ApplyVariation(*fallback, *record);
    co_return;
  }
  Log::Info("No matching variation.");
}

Platform::Completion TovenhalDynamicContent::WalkPage(const std::shared_ptr<Platform::HttpRequest>& request,
                                                      const VariationWanted& wanted,
                                                      const std::shared_ptr<VariationSearch>& walked) {
  // A page of 100 records is the heaviest parse of the road: it is walked off the main thread,
  // so the frame its answer lands in stays short. (The caller awaits the completion as a local:
  // g++ 12 destroyed a temporary made inside a co_await twice.)
  std::function<void()> walk = [walked, request, wanted, height = heightAttribute, width = widthAttribute,
                                culture = Platform::Culture::Current()] {
    FindVariation(request->Response().text, wanted, height, width, culture, *walked);
  };
  return Platform::RunInBackground(GetEngine().GetServices(), std::move(walk));
}

void TovenhalDynamicContent::KeepSizes(VariationSearch& walked, int page, int totalPages) {
  for (auto& variation : walked.sized) sized_.push_back(std::move(variation));
  nextSizesPage_ = page >= totalPages ? 0 : page + 1;
}

int TovenhalDynamicContent::TotalPages(const Platform::HttpResponse& response) {
  int totalPages = 1;
  if (auto header = response.Header("X-WP-TotalPages")) {
    int parsed = 0;
    auto [ptr, ec] = std::from_chars(header->data(), header->data() + header->size(), parsed);
    if (ec == std::errc() && parsed > 0) totalPages = parsed;
  }
  return totalPages;
}

void TovenhalDynamicContent::LoadSizes() {
  if (loadingSizes_) return;
  if (nextSizesPage_ == 0) {
    OnSizes.Raise();
    return;
  }
  loadingSizes_ = true;
  StartTask(LoadSizesTask(nextSizesPage_));
}

Platform::Task<> TovenhalDynamicContent::LoadSizesTask(int firstPage) {
  const ContentPtr record = content;
  const auto product = record ? PathSegment(record->id) : std::nullopt;
  Platform::HttpClient* http = Http();
  if (!product || !http) {
    loadingSizes_ = false;
    co_return;
  }
  const std::string base =
      shopBaseUrl.value_or("") + Platform::FormatComposite("/wp-json/wc/v3/products/{0}/variations", {*product});
  for (int page = firstPage; page <= maxVariationPages && nextSizesPage_ != 0; ++page) {
    const std::string address = base + "?per_page=100" + (page > 1 ? "&page=" + std::to_string(page) : "");
    Log::Info("Tovenhal Sizes HTTP Request: " + address);
    auto request = CreateRequest(address);
    co_await request->Send(*http);
    // The artwork on the wall is whole without its other sizes: no error panel, only fewer sizes.
    if (request->Response().Failed()) {
      Log::Warning("The artwork's other sizes could not be listed: " + request->Response().error);
      break;
    }
    auto walked = std::make_shared<VariationSearch>();
    const Platform::Completion done = WalkPage(request, VariationWanted{}, walked);
    co_await done;
    if (walked->walk == Platform::JsonWalk::Malformed) {
      Log::Warning("The artwork's other sizes could not be read.");
      break;
    }
    KeepSizes(*walked, page, TotalPages(request->Response()));
  }
  loadingSizes_ = false;
  OnSizes.Raise();
}

Platform::Vector3 TovenhalDynamicContent::SizeOf(const Variation& variation, const Platform::Culture& culture) const {
  return {variation.GetAttributeFloat(widthAttribute, culture) / 100.0f,
          variation.GetAttributeFloat(heightAttribute, culture) / 100.0f, 0};
}

std::vector<DynamicContent::SizeOption> TovenhalDynamicContent::Sizes() const {
  std::vector<SizeOption> sizes;
  if (nextSizesPage_ != 0 || !content) return sizes;
  const Platform::Culture& culture = Platform::Culture::Current();
  for (const Variation& variation : sized_) {
    // A variation without a price is not for sale; one listed twice is one size.
    if (variation.price.empty()) continue;
    if (std::any_of(sizes.begin(), sizes.end(), [&](const SizeOption& s) { return s.variationID == variation.id; }))
      continue;
    sizes.push_back({variation.id, SizeOf(variation, culture), variation.GetPrice()});
  }
  std::stable_sort(sizes.begin(), sizes.end(), [](const SizeOption& a, const SizeOption& b) {
    const float areaA = a.dimensions.x * a.dimensions.y, areaB = b.dimensions.x * b.dimensions.y;
    return areaA != areaB ? areaA < areaB : a.dimensions.x < b.dimensions.x;
  });
  return sizes;
}

ContentPtr TovenhalDynamicContent::RecordForSize(const std::string& variationID) {
  if (!content) return nullptr;
  const auto sizes = Sizes();
  if (std::none_of(sizes.begin(), sizes.end(), [&](const SizeOption& s) { return s.variationID == variationID; }))
    return nullptr;
  const auto found =
      std::find_if(sized_.begin(), sized_.end(), [&](const Variation& v) { return v.id == variationID; });
  auto record = std::make_shared<Content>(*content);
  ApplyVariation(*found, *record);
  return record;
}

void TovenhalDynamicContent::FindVariation(std::string_view json, const VariationWanted& wanted,
                                           const std::string& heightAttribute, const std::string& widthAttribute,
                                           const Platform::Culture& culture, VariationSearch& search) {
  // Walked, not built; the whole page, for the sizes the visitor may choose from later.
  search.walk = Platform::WalkJsonArray<Variation>(json, [&](Variation& variation) {
    const float height = variation.GetAttributeFloat(heightAttribute, culture) / 100.0f;
    const float width = variation.GetAttributeFloat(widthAttribute, culture) / 100.0f;
    if (height > 0 && width > 0) search.sized.push_back(variation);
    if (search.match) return false;
    if (wanted.fallback && !search.fallback && (wanted.fallbackId.empty() || variation.id == wanted.fallbackId))
      search.fallback = variation;
    if (wanted.size && height == wanted.size->y && width == wanted.size->x) search.match = std::move(variation);
    return false;
  });
}

void TovenhalDynamicContent::ApplyVariation(const Variation& match, Content& record) {
  Log::Info("Matched Variation: id " + match.id + " (price: " + match.price + ")");
  // Reached by its size, a variation looks as it does reached by its id: its picture, its
  // description and its size too.
  ProcessWooCommerceVariation(match, record);
  record.webPage = match.permalink;
}

}  // namespace Pelmora::Tovenhal
