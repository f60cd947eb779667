#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/DynamicContent.h"
#include "platform/text/Culture.h"

namespace Pelmora {

// The loader for a shop whose product API follows the WooCommerce REST interface (v3): the
// product answer becomes the record, a variation answer is laid over it.
class WooCommerceDynamicContent : public DynamicContent {
 public:
  struct Image {
    std::string src;
    template <class F>
    void MapJson(F& f) {
      f.Field("src", src);
    }
  };

  struct WooCommerceAttribute {
    std::string name;
    std::string option;
    std::vector<std::string> options;
    template <class F>
    void MapJson(F& f) {
      f.Field("name", name);
      f.Field("option", option);
      f.Field("options", options);
    }
  };

  // A product, or one variation of a product: the API uses the same shape for both.
  struct WooCommerceProduct {
    std::string id;
    std::string name;
    std::string permalink;
    std::string price;
    std::string description;
    std::vector<Image> images;
    Image image;  // a variation's one picture
    std::string sku;
    std::vector<WooCommerceAttribute> attributes;
    // A product's own: "publish" for one a visitor may see; its kind ("simple", "variable");
    // the ids of its variations; the attribute values its page opens with.
    std::string status;
    std::string type;
    std::vector<std::string> variations;
    std::vector<WooCommerceAttribute> default_attributes;

    template <class F>
    void MapJson(F& f) {
      f.Field("id", id);
      f.Field("name", name);
      f.Field("permalink", permalink);
      f.Field("price", price);
      f.Field("description", description);
      f.Field("images", images);
      f.Field("image", image);
      f.Field("sku", sku);
      f.Field("attributes", attributes);
      f.Field("status", status);
      f.Field("type", type);
      f.Field("variations", variations);
      f.Field("default_attributes", default_attributes);
    }

    // Tags removed and entities decoded.
    std::string GetDescription() const;
    // The price text as the API writes it, a full stop before the decimals; 0 when unreadable.
    float GetPrice() const;
    // The value of the first attribute of that exact name that has one: its option, else the
    // first of its options; "" when none has.
    std::string GetAttribute(const std::string& attribute) const;
    float GetAttributeFloat(const std::string& attribute,
                            const Platform::Culture& culture = Platform::Culture::Current()) const;
  };

 protected:
  void ProcessResponse(const std::string& json, Content& record) override;
  void ProcessVariationResponse(const std::string& json, Content& record) override;
  virtual void ProcessWooCommerceObject(const WooCommerceProduct& product, Content& record);
  virtual void ProcessWooCommerceVariation(const WooCommerceProduct& variation, Content& record);
  // Whether `id` is one of the loaded product's variations; every id is when its answer did
  // not list them.
  bool IsProductVariation(const std::string& id) const;

  // The ids of the loaded product's variations, when its answer names its type: only that list
  // tells a variation of this product from one of another (the shop answers for any pair).
  std::optional<std::vector<std::string>> productVariations_;
};

}  // namespace Pelmora
