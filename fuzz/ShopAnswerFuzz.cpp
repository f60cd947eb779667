// The shop's answers are outside input: whatever they hold, mapping them into an artwork
// must end in a record or a reported error, never in a crash or undefined behaviour.
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/Utils.h"
#include "content/shop/TovenhalDynamicContent.h"

using namespace Pelmora;

namespace {

class OpenLoader : public Tovenhal::TovenhalDynamicContent {
 public:
  using TovenhalDynamicContent::ProcessResponse;
  using TovenhalDynamicContent::ProcessVariationResponse;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);

  OpenLoader loader;
  Content record;
  record.id = "812";
  record.variationID = "";
  loader.ProcessResponse(json, record);
  loader.ProcessVariationResponse(json, record);
  FUZZ_CHECK(Content::StripTags(record.description).size() <= (record.description ? record.description->size() : 0));
  for (const char c : record.GetExtension()) FUZZ_CHECK(c != '.' && c != '/');

  if (const auto variations = Utils::FromJsonArray<Tovenhal::TovenhalDynamicContent::Variation>(json)) {
    for (const auto& variation : *variations) {
      (void)variation.GetPrice();
      (void)variation.GetAttributeFloat(loader.widthAttribute);
      (void)variation.GetAttributeFloat(loader.heightAttribute);
      FUZZ_CHECK(variation.GetDescription().size() <= variation.description.size());
    }
  }
  return 0;
}
