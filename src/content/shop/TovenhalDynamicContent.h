#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/WooCommerceDynamicContent.h"

namespace Pelmora::Tovenhal {

// The shop's own loader: reads the artwork's size from its height and width attributes
// (centimetres) and, for a request without a variation id, finds the variation of the
// requested size in the product's variations.
class TovenhalDynamicContent : public WooCommerceDynamicContent {
 public:
  PELMORA_CLONEABLE(TovenhalDynamicContent)

  std::string heightAttribute = "Hoogte (cm)";
  std::string widthAttribute = "Breedte (cm)";
  // The shop's base address (scheme and host, no trailing slash); the variations list is
  // asked for there.
  OptionalText shopBaseUrl;
  // Pages of 100 variations are walked until one matches; this bounds the walk.
  int maxVariationPages = 50;

  using Variation = WooCommerceProduct;

 protected:
  void ProcessWooCommerceObject(const WooCommerceProduct& product, Content& record) override;
  void ProcessWooCommerceVariation(const WooCommerceProduct& variation, Content& record) override;
  Platform::Task<> ProcessResponseTask(std::string json, ContentPtr record) override;

 private:
  // What the variations are searched for: a size, and (or only) the variation shown when none
  // has it, the one of `fallbackId` or, without an id, the first listed.
  struct VariationWanted {
    std::optional<Platform::Vector3> size;
    bool fallback = false;
    std::string fallbackId;
  };
  struct VariationSearch {
    Platform::JsonWalk walk = Platform::JsonWalk::Finished;
    std::optional<Variation> match;
    std::optional<Variation> fallback;
  };

  void ProcessDimensions(const WooCommerceProduct& product, Content& record);
  Platform::Task<> ProcessVariationFromDimensions(ContentPtr record, VariationWanted wanted);
  // The search touches nothing but its arguments (the culture is the main thread's, taken
  // there), so it may run on any thread.
  static void FindVariation(std::string_view json, const VariationWanted& wanted, const std::string& heightAttribute,
                            const std::string& widthAttribute, const Platform::Culture& culture,
                            VariationSearch& search);
  void ApplyVariation(const Variation& match, Content& record);

  // The loaded product's default size, when its default attributes name both.
  std::optional<Platform::Vector3> defaultSize_;
};

}  // namespace Pelmora::Tovenhal
