// Number text from the shop (prices, sizes) and format strings with their arguments: any
// input is read or written without a crash, in every culture.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "platform/text/Culture.h"
#include "platform/text/TextFormat.h"

using namespace Pelmora::Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const Culture& culture : {Culture::Invariant(), Culture::DecimalComma()}) {
    const auto parsed = TryParseFloat(text, culture);
    const float value = ParseFloat(text, culture);
    if (!parsed) {
      FUZZ_CHECK(value == 0);
      continue;
    }
    FUZZ_CHECK(value == *parsed || (std::isnan(value) && std::isnan(*parsed)));
    if (!std::isfinite(value)) continue;
    // What is written in a culture reads back in it, to the seven digits that are written.
    const float again = ParseFloat(FormatFloat(value, culture), culture);
    FUZZ_CHECK(std::fabs(again - value) <= 1e-6f * std::fabs(value) || std::fabs(again - value) < 1e-37f);
  }
  const std::vector<std::string> args{"a", "{0}", "{1}"};
  (void)FormatComposite(text, args);
  return 0;
}
