/*
 * Control characters and bytes that form no valid UTF-8 must come out as visible escapes, while
 * other text passes unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/text/Printable.h"

namespace Pelmora::Platform {
namespace {

// What a terminal would obey is shown; every other character, however far from ASCII, stays.
TEST(Printable, ControlCharactersAreShownAndOtherTextKept) {
  using namespace std::string_literals;
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Zonnebloemen 70 \u00d7 100 cm", "Zonnebloemen 70 \u00d7 100 cm"},
      {"caf\u00e9, \u00eb, \u20ac 5, \U0001F600", "caf\u00e9, \u00eb, \u20ac 5, \U0001F600"},
      {"a\\b", "a\\b"},
      {"\x1b[2Jgone", "\\x1b[2Jgone"},
      {"nul\0here"s, "nul\\x00here"},
      {"line\nbreak\r\ttab", "line\\x0abreak\\x0d\\x09tab"},
      {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
      {"csi\u009b2J \u0080 \u009f", "csi\\u009b2J \\u0080 \\u009f"},
      {"\u00a0after C1", "\u00a0after C1"},
      {"lone \x9b byte", "lone \\x9b byte"},
      {"cut \xc3", "cut \\xc3"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace Pelmora::Platform
