#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/DynamicContent.h"
#include "content/WooCommerceDynamicContent.h"

namespace Pelmora::Tovenhal {

// The shop's loader that needs no secret: it reads WooCommerce's public Store API, which gives
// a product with its variations' sizes and, asked by a variation's own id, that variation.
// The app then carries no key that would also read the shop's orders and customers. It maps
// as the keyed loader does: size from the height and width attributes, the variation of the
// requested size, else of the default size, else the first.
class TovenhalStoreDynamicContent : public DynamicContent {
 public:
  PELMORA_CLONEABLE(TovenhalStoreDynamicContent)

  std::string heightAttribute = "Hoogte (cm)";
  std::string widthAttribute = "Breedte (cm)";

  using Image = WooCommerceDynamicContent::Image;
  struct Term {
    std::string name;
    bool isDefault = false;
    template <class F>
    void MapJson(F& f) {
      f.Field("name", name);
      f.Field("default", isDefault);
    }
  };
  // A product's attribute, its values as terms.
  struct Attribute {
    std::string name;
    std::vector<Term> terms;
    template <class F>
    void MapJson(F& f) {
      f.Field("name", name);
      f.Field("terms", terms);
    }
  };
  // One value of a variation, as the product lists it.
  struct VariationValue {
    std::string name;
    std::string value;
    template <class F>
    void MapJson(F& f) {
      f.Field("name", name);
      f.Field("value", value);
    }
  };
  struct VariationEntry {
    std::string id;
    std::vector<VariationValue> attributes;
    template <class F>
    void MapJson(F& f) {
      f.Field("id", id);
      f.Field("attributes", attributes);
    }
  };
  // Prices are whole numbers of the currency's minor unit ("16550" with unit 2 is 165.50).
  struct Prices {
    std::string price;
    long long currency_minor_unit = 0;
    template <class F>
    void MapJson(F& f) {
      f.Field("price", price);
      f.Field("currency_minor_unit", currency_minor_unit);
    }
  };
  // A product, or a variation asked by its own id.
  struct StoreProduct {
    std::string id;
    std::string parent;
    std::string name;
    std::string permalink;
    std::string sku;
    std::string description;
    std::vector<Image> images;
    Prices prices;
    std::vector<Attribute> attributes;
    std::vector<VariationEntry> variations;
    bool is_purchasable = true;
    template <class F>
    void MapJson(F& f) {
      f.Field("id", id);
      f.Field("parent", parent);
      f.Field("name", name);
      f.Field("permalink", permalink);
      f.Field("sku", sku);
      f.Field("description", description);
      f.Field("images", images);
      f.Field("prices", prices);
      f.Field("attributes", attributes);
      f.Field("variations", variations);
      f.Field("is_purchasable", is_purchasable);
    }
  };

  // The price in the currency's main unit; 0 when the text is no whole number.
  static float MainUnitPrice(const Prices& prices);

 protected:
  void ProcessResponse(const std::string& json, Content& record) override;
  Platform::Task<> ProcessResponseTask(std::string json, ContentPtr record) override;
  void ProcessVariationResponse(const std::string& json, Content& record) override;

 private:
  // The size a product's attribute gives, in metres: its first term, or its default term.
  float AttributeSize(const StoreProduct& product, const std::string& attribute, bool defaultTerm) const;
  float EntrySize(const VariationEntry& entry, const std::string& attribute) const;
  const VariationEntry* FindEntry(const std::string& id) const;
  // The sizes of the height and width attributes that are there, in metres.
  void ApplySize(float width, float height, Content& record) const;
  // The variation to show for a link without a variation: the requested size, else (without
  // a requested size) the default size, else the first variation.
  const VariationEntry* ChooseVariation(Platform::Vector3 requested, Platform::Vector3 productSize) const;

  // The loaded product's: whether a visitor may see it, its variations and default size.
  bool refused_ = false;
  std::vector<VariationEntry> variations_;
  std::optional<Platform::Vector3> defaultSize_;
};

}  // namespace Pelmora::Tovenhal
