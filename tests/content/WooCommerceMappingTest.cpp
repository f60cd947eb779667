/*
 * Feeds product and variation answers, as JSON text, straight into the loader's mapping steps and
 * checks the record that results. A product answer fills the record first, and a variation answer
 * is then laid over it, so what the variation leaves out keeps the product's value. Other tests
 * cover attribute lookup, unreadable answers and the number format of prices and sizes. No shop is
 * contacted.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "platform/text/Culture.h"
#include "support/RealData.h"

namespace Pelmora {
namespace {

using Product = WooCommerceDynamicContent::WooCommerceProduct;

// Opens the mapping steps to the tests.
class OpenLoader : public Tovenhal::TovenhalDynamicContent {
 public:
  using TovenhalDynamicContent::ProcessResponse;
  using TovenhalDynamicContent::ProcessVariationResponse;
};

// Builds a product with nothing but attributes set, each given as its name, single option and list
// of options.
Product WithAttributes(std::vector<WooCommerceDynamicContent::WooCommerceAttribute> attributes) {
  Product p;
  p.attributes = std::move(attributes);
  return p;
}

struct WooCommerceMappingTest : Testing::AppTest {};

TEST_F(WooCommerceMappingTest, AttributeLookupTakesTheFirstExactNameWithAValue) {
  // The first entry has the right name but no value and is passed over; the next two differ by
  // letter case and by a trailing space. The fourth gives "50", its first option, so "90" is never
  // reached. For the width, the first option is empty and "40" is not tried.
  const Product p = WithAttributes({
      {"Hoogte (cm)", "", {}},
      {"hoogte (cm)", "11", {}},
      {"Hoogte (cm) ", "12", {}},
      {"Hoogte (cm)", "", {"50", "70"}},
      {"Hoogte (cm)", "90", {}},
      {"Breedte (cm)", "", {"", "40"}},
  });
  EXPECT_EQ(p.GetAttribute("Hoogte (cm)"), "50");
  EXPECT_EQ(p.GetAttribute("Breedte (cm)"), "");
  EXPECT_EQ(p.GetAttribute("Diepte (cm)"), "");
  EXPECT_FLOAT_EQ(p.GetAttributeFloat("Hoogte (cm)"), 50);
  // Text that is no number reads as 0.
  EXPECT_EQ(WithAttributes({{"Hoogte (cm)", "veel", {}}}).GetAttributeFloat("Hoogte (cm)"), 0);
}

TEST_F(WooCommerceMappingTest, ProductBecomesTheRecordWithItsSize) {
  OpenLoader loader;
  // Filled in beforehand to show that the answer's id replaces the requested one, while the
  // variation id is left alone.
  Content record;
  record.id = "requested";
  record.variationID = "";
  loader.ProcessResponse(R"json({"id": 812, "name": "Zomeravond", "permalink": "https://shop/p/812", "price": "49.95",
      "description": "<p>Olieverf op <b>doek</b>.</p>", "sku": "ZA-1", "images": [{"src": "https://shop/a.jpg"}, {"src": "b.jpg"}],
      "attributes": [{"name": "Hoogte (cm)", "options": ["100", "50"]}, {"name": "Breedte (cm)", "options": ["70"]}]})json",
                         record);
  EXPECT_EQ(record.id, "812");
  EXPECT_EQ(record.title, "Zomeravond");
  EXPECT_EQ(record.articleCode, "ZA-1");
  EXPECT_EQ(record.src, "https://shop/a.jpg");
  EXPECT_EQ(record.description, "Olieverf op doek.");
  EXPECT_FLOAT_EQ(record.price, 49.95f);
  EXPECT_EQ(record.webPage, "https://shop/p/812");
  EXPECT_EQ(record.variationID, "");
  // x is the width and y the height, in metres: "70" gives 0.7, and "100", the first of two
  // options, gives 1.0. The depth stays 0.
  EXPECT_EQ(record.dimensions, (Platform::Vector3{0.7f, 1.0f, 0}));
}

TEST_F(WooCommerceMappingTest, VariationIsLaidOverWhatItGives) {
  OpenLoader loader;
  Content record;
  loader.ProcessResponse(R"json({"id": 1, "name": "P", "price": "10", "description": "<i>d</i>", "sku": "S",
      "permalink": "https://p", "images": [{"src": "p.jpg"}],
      "attributes": [{"name": "Hoogte (cm)", "options": ["40"]}, {"name": "Breedte (cm)", "options": ["30"]}]})json",
                         record);
  // Each case lists the full record expected after the overlay. An empty price keeps the product's
  // 10, but "n/a" turns it into 0. An answer without an id leaves the variation id empty. An
  // `image` with an empty address falls back to the list.
  struct Case {
    const char* json;
    std::string variationID, title, description, webPage, src, articleCode;
    float price;
    Platform::Vector3 dimensions;
  } cases[] = {
      {R"json({"id": 5, "price": ""})json", "5", "P", "d", "https://p", "p.jpg", "S", 10, {0.3f, 0.4f, 0}},
      {R"json({"price": "n/a"})json", "", "P", "d", "https://p", "p.jpg", "S", 0, {0.3f, 0.4f, 0}},
      // Its name and description as the shop writes them: entities, and markup round the description.
      {R"json({"id": 6, "name": "V &amp; W", "description": "<p>v &#038; <b>w</b>&#8217;s</p>", "price": "12.5", "sku": "SV", "permalink": "https://v",
          "images": [{"src": "v.png"}], "attributes": [{"name": "Hoogte (cm)", "option": "70"}, {"name": "Breedte (cm)", "option": "50"}]})json",
       "6",
       "V & W",
       "v & w’s",
       "https://v",
       "v.png",
       "SV",
       12.5f,
       {0.5f, 0.7f, 0}},
      // The shape the API gives a variation: one `image`, which wins over a list; null keeps the product's.
      {R"json({"id": 7, "image": {"id": 3, "src": "v7.jpg"}, "images": [{"src": "list.jpg"}]})json",
       "7",
       "P",
       "d",
       "https://p",
       "v7.jpg",
       "S",
       10,
       {0.3f, 0.4f, 0}},
      {R"json({"id": 8, "image": null})json", "8", "P", "d", "https://p", "p.jpg", "S", 10, {0.3f, 0.4f, 0}},
      {R"json({"id": 9, "image": {"src": ""}, "images": [{"src": "list.jpg"}]})json",
       "9",
       "P",
       "d",
       "https://p",
       "list.jpg",
       "S",
       10,
       {0.3f, 0.4f, 0}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one variation's values don't leak into the next.
    Content layered = record;
    loader.ProcessVariationResponse(c.json, layered);
    EXPECT_EQ(layered.variationID, c.variationID) << c.json;
    EXPECT_EQ(layered.title, c.title);
    EXPECT_EQ(layered.description, c.description);
    EXPECT_EQ(layered.webPage, c.webPage);
    EXPECT_EQ(layered.src, c.src);
    EXPECT_EQ(layered.articleCode, c.articleCode);
    EXPECT_FLOAT_EQ(layered.price, c.price);
    EXPECT_EQ(layered.dimensions, c.dimensions);
  }
}

TEST_F(WooCommerceMappingTest, UnreadableAnswerRaisesInvalidServerResponseAndChangesNothing) {
  OpenLoader loader;
  std::vector<std::string> errors;
  const auto onError = loader.OnError.Subscribe([&](const std::string& e) { errors.push_back(e); });
  Content record;
  record.id = "7";
  // The first answer is not JSON at all; the second is valid JSON but an array, not an object.
  // Each raises one error.
  loader.ProcessResponse("<html>oops</html>", record);
  loader.ProcessVariationResponse("[1,2]", record);
  EXPECT_EQ(errors, (std::vector<std::string>{"Error:InvalidServerResponse", "Error:InvalidServerResponse"}));
  EXPECT_EQ(record.id, "7");
  // The same messages must also reach the log at error level, in the same order.
  EXPECT_EQ(log.Texts(Platform::LogLevel::Error), errors);
}

TEST_F(WooCommerceMappingTest, RealVariationAnswerGivesItsOwnPicture) {
  PELMORA_REAL_DATA_OR_SKIP(answer, "variation.json");
  OpenLoader loader;
  Content record;
  // Set beforehand so that the check proves the variation's picture replaces the product's.
  record.src = "product.jpg";
  loader.ProcessVariationResponse(answer, record);
  EXPECT_EQ(record.src, "https://example.com/wp-content/uploads/2016/10/T_4_front-12.jpg");
  EXPECT_EQ(record.variationID, "732");
  EXPECT_FLOAT_EQ(record.price, 9);
}

// Prices are the API's machine decimals in any culture; sizes are text the shop typed, read in
// the device's.
TEST_F(WooCommerceMappingTest, PricesAreMachineDecimalsAndSizesFollowTheDevicesCulture) {
  // The invariant culture comes last, so that is the one the loop leaves set.
  for (const auto& culture : {Platform::Culture::DecimalComma(), Platform::Culture::Invariant()}) {
    Platform::Culture::SetCurrent(culture);
    SCOPED_TRACE(culture.decimalSeparator);
    OpenLoader loader;
    Content record;
    // The size is written with the culture's own separator, and both forms must read as 70.5 cm,
    // which is 0.705 m. The price keeps its dot in both rounds.
    const std::string size = culture.decimalSeparator == "," ? "70,5" : "70.5";
    loader.ProcessResponse(R"json({"price": "249.00", "attributes": [{"name": "Breedte (cm)", "options": [")json" +
                               size + R"json("]}]})json",
                           record);
    EXPECT_FLOAT_EQ(record.price, 249);
    EXPECT_FLOAT_EQ(record.dimensions.x, 0.705f);
    // The variation's price goes through a mapping step of its own, so its dot is checked under
    // both cultures too.
    loader.ProcessVariationResponse(R"json({"id": 3, "price": "24.5"})json", record);
    EXPECT_FLOAT_EQ(record.price, 24.5f);
  }
}

}  // namespace
}  // namespace Pelmora
