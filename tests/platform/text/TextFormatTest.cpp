/*
 * Covers the text helpers for numbers, prices, placeholders, percent and Base64 encoding, letter
 * case and UTF-8. The number tests run each value through two cultures, one with a decimal point
 * and one with a decimal comma, in which point and comma swap their parts. The encoders are tested
 * together with their decoders, so a change to one side shows on the other.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {
namespace {

TEST(TextFormat, GeneralFloatFormHasAtMostSevenDigitsAndNoTrailingZeros) {
  const Culture invariant = Culture::Invariant();
  const Culture comma = Culture::DecimalComma();
  struct Case {
    // In float arithmetic 0.3f * 100 is about 30.000002; seven digits make that 30.00000, and the
    // trailing zeros are dropped.
    float value;
    const char* invariant;
    const char* comma;
  } cases[] = {
      {0.3f * 100, "30", "30"},   {0.5f, "0.5", "0,5"},
      {49.95f, "49.95", "49,95"}, {0, "0", "0"},
      {-1.25f, "-1.25", "-1,25"}, {1234567, "1234567", "1234567"},
      {0.7f, "0.7", "0,7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.value, invariant), c.invariant);
    EXPECT_EQ(FormatFloat(c.value, comma), c.comma);
  }
}

TEST(TextFormat, PricesShowCentsOnlyWhenThereAreAndGroupThousandsInTheCulture) {
  struct Case {
    // Rounding to the cent comes before the choice to show cents: 19.999 becomes 20.00 and so
    // prints as 20.
    float value;
    const char* invariant;
    const char* comma;
  } cases[] = {
      {245, "245", "245"},      {249.5f, "249.50", "249,50"},          {165.05f, "165.05", "165,05"},
      {1250, "1,250", "1.250"}, {1234567.f, "1,234,567", "1.234.567"}, {0, "0", "0"},
      {19.999f, "20", "20"},  // rounded to the cent
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatPrice(c.value, Culture::Invariant()), c.invariant) << c.value;
    EXPECT_EQ(FormatPrice(c.value, Culture::DecimalComma()), c.comma) << c.value;
  }
}

TEST(TextFormat, NumberTextFollowsTheCulture) {
  const Culture invariant = Culture::Invariant();
  const Culture comma = Culture::DecimalComma();
  struct Case {
    const char* text;
    float invariant;
    // The culture's group separator is skipped wherever it stands before the decimal sign, so
    // "60.0" reads as 600 with a decimal comma. After the decimal sign it spoils the number:
    // "1,000.5" then gives 0, as other unreadable text does.
    float comma;
  } cases[] = {
      {"60", 60, 60},   {" 60.0 ", 60, 600}, {"-1.5", -1.5f, -15},    {"+2", 2, 2}, {"1,000.5", 1000.5f, 0},
      {"0,5", 5, 0.5f}, {"1e2", 100, 100},   {"2.5E-1", 0.25f, 2.5f}, {"", 0, 0},   {"abc", 0, 0},
      {"12cm", 0, 0},   {".5", 0.5f, 0},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(ParseFloat(std::string_view(c.text), invariant), c.invariant) << c.text;
    EXPECT_FLOAT_EQ(ParseFloat(std::string_view(c.text), comma), c.comma) << c.text;
  }
  // An optional without text reads as 0, like an empty text.
  EXPECT_EQ(ParseFloat(std::optional<std::string>(), invariant), 0);
  // Equal centimetre texts give equal metres by the same division.
  EXPECT_EQ(ParseFloat("60", invariant) / 100.0f, ParseFloat("60.0", invariant) / 100.0f);
}

TEST(TextFormat, NumberTextBeyondTheFloatRangeBecomesZeroOrInfinityBySize) {
  const std::string zeros(60, '0');
  struct Case {
    std::string text;
    // Digits and exponent count together: 60 zeros and a 1 after the point make 1e-61, and e90
    // lifts that to 1e29. An exponent too long for an integer still ends as zero or infinity by
    // its sign.
    float expected;
  } cases[] = {
      {"0." + zeros + "1", 0.0f},     {"-0." + zeros + "1", -0.0f},      {"1e-50", 0.0f},
      {"1" + zeros, INFINITY},        {"-1" + zeros, -INFINITY},         {"1e50", INFINITY},
      {"0." + zeros + "1e90", 1e29f},  // in range after all: the exponent counts too
      {"1" + zeros + "e-90", 1e-30f}, {"1e-99999999999999999999", 0.0f}, {"0.0001e99999999999999999999", INFINITY},
  };
  for (const auto& c : cases) {
    const float value = ParseFloat(c.text, Culture::Invariant());
    EXPECT_EQ(value, c.expected) << c.text;
    // Zero and negative zero compare equal, so the sign is checked on its own.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text;
  }
}

TEST(TextFormat, CompositeFormatting) {
  EXPECT_EQ(FormatComposite("https://shop/products/{0}/variations/{1}", {"12", "34"}),
            "https://shop/products/12/variations/34");
  EXPECT_EQ(FormatComposite("{{literal}} {0}", {"x", ""}), "{literal} x");
  EXPECT_EQ(FormatComposite("no placeholder", {"12"}), "no placeholder");
  // A placeholder without an argument stays as written.
  EXPECT_EQ(FormatComposite("{1}{0}{2}", {"a", "b"}), "ba{2}");
}

TEST(TextFormat, PercentEncodingKeepsAnArgumentInItsPlace) {
  EXPECT_EQ(PercentEncode("a/b?c#d&e f"), "a%2Fb%3Fc%23d%26e%20f");
  EXPECT_EQ(PercentEncode("Az09-_.~"), "Az09-_.~");
  EXPECT_EQ(PercentEncode("é"), "%C3%A9");
  // The flag turns a plus into a space; %zz is no hexadecimal pair and stays.
  EXPECT_EQ(PercentDecode("%31%32%33+x%zz", true), "123 x%zz");
  EXPECT_EQ(PercentDecode("a+b", false), "a+b");
}

TEST(TextFormat, LetterCaseIsIgnoredForAsciiLettersOnly) {
  EXPECT_EQ(ToLowerAscii("Content-Type: TEXT/Html; Charset=UTF-8"), "content-type: text/html; charset=utf-8");
  // Bytes of other characters stay, so UTF-8 text stays well formed and "\xC9" (Latin-1 É) is
  // not taken for a letter.
  EXPECT_EQ(ToLowerAscii("ÉTÉ \xC9Z"), "ÉtÉ \xC9z");

  struct Case {
    std::string_view text, other;
    // A text shorter than the prefix does not start with it, as "Basi" shows, and an empty prefix
    // fits.
    bool equal, startsWith;
  };
  for (const Case& c : {
           Case{"Basic dXNlcg==", "basic ", false, true},
           Case{"BASIC", "basic", true, true},
           Case{"Basi", "basic ", false, false},
           Case{"Bearer x", "basic ", false, false},
           // Bytes 32 apart, as a letter and its lower case are, that are no letters.
           Case{"ÉTÉ", "éte", false, false},
           Case{"[", "{", false, false},
           Case{"", "", true, true},
       }) {
    EXPECT_EQ(EqualsIgnoreCase(c.text, c.other), c.equal) << c.text << " / " << c.other;
    EXPECT_EQ(StartsWithIgnoreCase(c.text, c.other), c.startsWith) << c.text << " / " << c.other;
  }
}

TEST(TextFormat, BasicCredentialsAreLatin1ThenBase64) {
  EXPECT_EQ(Base64Encode(EncodeLatin1("user:pass")), "dXNlcjpwYXNz");
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("a"), "YQ==");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  // The two bytes of é become the single byte E9; the euro sign has no place in Latin-1 and
  // becomes a question mark.
  EXPECT_EQ(EncodeLatin1("é€"), std::string("\xE9?"));
}

TEST(TextFormat, Base64DecodesWhatItEncodesAndRefusesWhatNoEncodingGives) {
  // The explicit length of 5 keeps the zero byte at the front, where a plain literal would end.
  for (const std::string& bytes :
       std::vector<std::string>{"", "a", "ab", "abc", "user:pa:ss", std::string("\0\xff\x80:\xe9", 5)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes) << Base64Encode(bytes);
    // Padding may be left out altogether, but not in part: YQ is read, YQ= is refused below.
    std::string unpadded = Base64Encode(bytes);
    while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
    EXPECT_EQ(Base64Decode(unpadded), bytes) << unpadded;
  }
  // A lone Y carries six bits, too few for a byte. Blanks and line breaks are refused too, not
  // skipped.
  for (const char* bad : {"Y", "YQ=", "Y===", "=YQ=", "YQ==YQ==", "dXNl cjpw", "dXNl\ncjpw", "dXNlcj*w"})
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
}

TEST(TextFormat, IllFormedUtf8IsReplacedAsADecoderReadsIt) {
  struct Case {
    std::string text;
    // A sequence cut off after a valid start counts as one fault, so E2 82 gives one replacement.
    // C0 can start nothing and ED may not be followed by A0, so there each byte is replaced on its
    // own.
    std::string expected;
  } cases[] = {
      {"plain café €", "plain café €"},
      {"caf\xE9 x", "caf\uFFFD x"},                      // a Latin-1 byte
      {"ab\xE2\x82", "ab\uFFFD"},                        // cut off: one replacement
      {"\xC0\x80", "\uFFFD\uFFFD"},                      // overlong form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF0\x9F\x96\xBC\x80", "\U0001F5BC\uFFFD"},      // a lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.expected) << c.text;
    EXPECT_EQ(ValidUtf8Kept(c.text), c.expected) << c.text;
  }
  // Well-formed text is kept as it is, its buffer and all.
  std::string answer(1 << 16, 'a');
  // Taken before the move. The text is 65536 characters long, far too long for the storage inside
  // a string object, so an equal address afterwards proves the buffer was handed on and not
  // copied.
  const char* buffer = answer.data();
  EXPECT_EQ(ValidUtf8Kept(std::move(answer)).data(), buffer);
}

// Whole numbers keep their decimal too: 0 is written as 0.0.
TEST(TextFormat, VectorTextHasOneDecimalEach) { EXPECT_EQ(FormatVector({0.6f, 0.9f, 0}), "(0.6, 0.9, 0.0)"); }

}  // namespace
}  // namespace Pelmora::Platform
