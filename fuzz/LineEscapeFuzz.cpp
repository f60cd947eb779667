// Text from outside (a QR code, a shop's title, a server's error) reaches the terminal through
// the report's lines and the log: whatever its bytes, what is written is one line that no
// terminal reads as a control sequence, in well-formed UTF-8, and printable text passes as it
// is.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/text/Printable.h"
#include "runner/Report.h"

using namespace Pelmora;

namespace {

// Well-formed UTF-8 holding no C0, DEL or C1 control character.
bool SafeForATerminal(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || c > 0xF4 || i + length > text.size()) return false;
    std::uint32_t code = c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x80 && code <= 0x9F) return false;
    i += length;
  }
  return true;
}

bool PrintableAscii(std::string_view text) {
  for (const char c : text)
    if (c < 0x20 || c == 0x7F || static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string logged = Platform::Printable(text);
  FUZZ_CHECK(SafeForATerminal(logged));
  // Escaping twice changes nothing more: an escape is itself printable.
  FUZZ_CHECK(Platform::Printable(logged) == logged);
  if (PrintableAscii(text)) FUZZ_CHECK(logged == text);

  const std::string line = Runner::OneLine(text);
  FUZZ_CHECK(SafeForATerminal(line));
  FUZZ_CHECK(line.empty() || (line.front() != ' ' && line.back() != ' '));
  return 0;
}
