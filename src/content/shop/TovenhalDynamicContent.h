#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  std::vector<SizeOption> Sizes() const override;
  // The variations the load walked are the sizes, when it walked them all; the rest of the list
  // is asked for (from the HTTP cache when offline) only when the visitor may choose.
  void LoadSizes() override;

 protected:
  ContentPtr RecordForSize(const std::string& variationID) override;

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
    // Every variation of the page with a size, the sizes the visitor may choose from.
    std::vector<Variation> sized;
  };

  void ProcessDimensions(const WooCommerceProduct& product, Content& record);
  Platform::Task<> ProcessVariationFromDimensions(ContentPtr record, VariationWanted wanted);
  // The search touches nothing but its arguments (the culture is the main thread's, taken
  // there), so it may run on any thread.
  static void FindVariation(std::string_view json, const VariationWanted& wanted, const std::string& heightAttribute,
                            const std::string& widthAttribute, const Platform::Culture& culture,
                            VariationSearch& search);
  void ApplyVariation(const Variation& match, Content& record);
  // Walks the page's answer into `walked` on a worker.
  Platform::Completion WalkPage(const std::shared_ptr<Platform::HttpRequest>& request, const VariationWanted& wanted,
                                const std::shared_ptr<VariationSearch>& walked);
  // Keeps a walked page's sizes and notes which page comes next.
  void KeepSizes(VariationSearch& walked, int page, int totalPages);
  // The variations' pages from `firstPage` on, each walked for its sizes.
  Platform::Task<> LoadSizesTask(int firstPage);
  // Reads a page's count of pages; 1 when it names none.
  static int TotalPages(const Platform::HttpResponse& response);
  Platform::Vector3 SizeOf(const Variation& variation, const Platform::Culture& culture) const;

  // The loaded product's default size, when its default attributes name both.
  std::optional<Platform::Vector3> defaultSize_;
  // The sizes walked so far, and the next page of the list to walk for them (0: all walked).
  std::vector<Variation> sized_;
  int nextSizesPage_ = 1;
  bool loadingSizes_ = false;
};

}  // namespace Pelmora::Tovenhal
