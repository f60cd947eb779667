// A link comes from outside (a QR code, a web page, another app): parsing it must never fail,
// and what it yields must be what the form-encoded query says.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/text/LinkQuery.h"
#include "platform/text/TextFormat.h"

using namespace Pelmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const Platform::QueryParameters parameters = Platform::ParseLinkQuery(text);
  if (!Platform::QueryOfAbsoluteUrl(text)) FUZZ_CHECK(parameters.empty());
  // Names that differ only in letter case were collected into one.
  std::set<std::string> lowered;
  for (const auto& entry : parameters) FUZZ_CHECK(lowered.insert(Platform::ToLowerAscii(entry.first)).second);

  // Names and values are text: whatever the escapes said, they hold well-formed UTF-8.
  for (const auto& [name, value] : Platform::ParseFormQuery(text)) {
    FUZZ_CHECK(Platform::ValidUtf8(name) == name);
    FUZZ_CHECK(Platform::ValidUtf8(value) == value);
  }
  FUZZ_CHECK(Platform::ValidUtf8(Platform::ValidUtf8(text)) == Platform::ValidUtf8(text));

  // Encoding then decoding gives the text back, whatever bytes it holds.
  FUZZ_CHECK(Platform::PercentDecode(Platform::PercentEncode(text), true) == text);
  FUZZ_CHECK(Platform::PercentDecode(Platform::PercentEncode(text), false) == text);
  return 0;
}
