/*
 * Times three passes over one synthetic JSON page of product variations: mapping it whole to a
 * list, walking it entry by entry to a match, and checking its UTF-8. Each benchmark builds the
 * page before its timed loop, so only the parsing or checking is measured. All three report bytes
 * processed, which makes their throughputs comparable on the same input.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "app/Utils.h"
#include "content/shop/TovenhalDynamicContent.h"
#include "platform/text/JsonMapper.h"
#include "platform/text/TextFormat.h"

namespace {

// A page of 100 variations as the shop sends it, about 3 KB each with the keys the app ignores.
std::string VariationsPage() {
  std::string page = "[";
  for (int i = 0; i < 100; ++i) {
    // The comma goes before every entry but the first, so the array never ends in a trailing
    // comma.
    if (i) page += ",";
    // The index drives the fields that differ: i = 42 gives id 5042, price "142.50", height 72 and
    // width 62. The walk below relies on these formulas for its expected match.
    page += R"j({"id": )j" + std::to_string(5000 + i) +
            R"j(, "date_created": "2026-11-02T10:15:00", "date_modified": "2026-12-01T08:00:00",
      "description": "<p>Giclée op katoenpapier, genummerd en gesigneerd.</p>", "permalink": "https://shop.example/product/a/?v=)j" +
            std::to_string(i) + R"j(", "sku": "TVH-1203-)j" + std::to_string(i) + R"j(", "price": "1)j" +
            std::to_string(i) + R"j(.50", "regular_price": "1)j" + std::to_string(i) +
            R"j(.50", "sale_price": "", "on_sale": false, "status": "publish", "purchasable": true, "virtual": false,
      "downloadable": false, "downloads": [], "download_limit": -1, "download_expiry": -1, "tax_status": "taxable",
      "tax_class": "", "manage_stock": false, "stock_quantity": null, "stock_status": "instock", "backorders": "no",
      "backorders_allowed": false, "backordered": false, "weight": "", "dimensions": {"length": "", "width": "", "height": ""},
      "shipping_class": "", "shipping_class_id": 0, "image": {"id": 77, "src": "https://shop.example/images/a.jpg", "name": "a"},
      "images": [], "attributes": [{"id": 3, "name": "Hoogte (cm)", "option": ")j" +
            std::to_string(30 + i) + R"j("}, {"id": 4, "name": "Breedte (cm)", "option": ")j" + std::to_string(20 + i) +
            R"j("}], "menu_order": 0, "meta_data": [{"id": 1, "key": "_note", "value": ")j" + std::string(2200, 'x') +
            R"j("}], "_links": {"self": [{"href": "https://shop.example/wp-json/wc/v3/products/1203/variations/1"}],
      "collection": [{"href": "https://shop.example/wp-json/wc/v3/products/1203/variations"}],
      "up": [{"href": "https://shop.example/wp-json/wc/v3/products/1203"}]}})j";
  }
  return page + "]";
}

void MapVariationsPage(benchmark::State& state) {
  const std::string page = VariationsPage();
  for (auto _ : state) {
    // The list lives inside the loop body, so freeing its entries is timed along with mapping
    // them.
    auto variations = Pelmora::Utils::FromJsonArray<Pelmora::Tovenhal::TovenhalDynamicContent::Variation>(page);
    benchmark::DoNotOptimize(variations);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024.0;
}
BENCHMARK(MapVariationsPage)->Unit(benchmark::kMillisecond);

// The loader's walk over the same page to its match, the last entry (100 x 129 cm): each
// element mapped and compared in turn, no list built.
void WalkVariationsPageToTheLastEntry(benchmark::State& state) {
  using Variation = Pelmora::Tovenhal::TovenhalDynamicContent::Variation;
  const std::string page = VariationsPage();
  for (auto _ : state) {
    // Fresh in each iteration, so a match found earlier cannot satisfy the check below.
    std::string id;
    Pelmora::Platform::WalkJsonArray<Variation>(page, [&](Variation& v) {
      // The last entry, i = 99, has height 30 + 99 = 129 and width 20 + 99 = 119. Exact equality
      // works because dividing the whole number 129 by 100.0f rounds to the same float as the
      // literal 1.29f.
      if (v.GetAttributeFloat("Hoogte (cm)") / 100.0f != 1.29f || v.GetAttributeFloat("Breedte (cm)") / 100.0f != 1.19f)
        return false;
      id = v.id;
      return true;
    });
    // 5000 + 99 gives 5099; changing the page's entry count or base id means changing this and the
    // sizes above.
    if (id != "5099") state.SkipWithError("the last entry did not match");
    benchmark::DoNotOptimize(id);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(WalkVariationsPageToTheLastEntry)->Unit(benchmark::kMillisecond);

// Every text answer is checked for ill-formed UTF-8 on the network thread before it is mapped.
void CheckVariationsPageUtf8(benchmark::State& state) {
  const std::string page = VariationsPage();
  // Each entry holds a single non-ASCII letter, the é in its description, so this measures nearly
  // pure ASCII text.
  for (auto _ : state) benchmark::DoNotOptimize(Pelmora::Platform::ValidUtf8(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(CheckVariationsPageUtf8)->Unit(benchmark::kMillisecond);

}  // namespace
