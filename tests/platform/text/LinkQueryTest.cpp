/*
 * Takes links apart: the query into named values, a size text into centimetres, and a link without
 * the userinfo before its host. The first three tests are tables of input and expected result; the
 * last builds very long links in a loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/text/LinkQuery.h"

namespace Pelmora::Platform {
namespace {

// Names that differ only in letter case are one parameter, kept under the first spelling with the
// values joined by commas: Width=1 and WIDTH=3 give Width with "1,3". A part without a name is
// dropped, a name without a value stays with an empty one, and a text without a scheme yields
// nothing even if it has a question mark.
TEST(LinkQuery, QueryRulesOfFormEncodedLinks) {
  struct Case {
    const char* url;
    QueryParameters expected;
  } cases[] = {
      {"https://ar.shop.example/?id=123&variationID=456&height=50&width=70",
       {{"id", "123"}, {"variationID", "456"}, {"height", "50"}, {"width", "70"}}},
      {"https://ar.shop.example/?id=1&id=2", {{"id", "1,2"}}},
      {"https://ar.shop.example/?id=1&ID=2&Id=3", {{"id", "1,2,3"}}},
      {"https://ar.shop.example/?ID=5", {{"ID", "5"}}},
      {"https://ar.shop.example/?id=%31%32%33", {{"id", "123"}}},
      {"https://ar.shop.example/?id=12#width=70", {{"id", "12"}}},
      {"https://ar.shop.example/?id=12&amp;width=70", {{"id", "12"}, {"width", "70"}}},
      {"https://ar.shop.example/?id=a+b&x=%C3%A9", {{"id", "a b"}, {"x", "é"}}},
      {"https://ar.shop.example/?x=%E9&y=%C3", {{"x", "\uFFFD"}, {"y", "\uFFFD"}}},  // no UTF-8: replaced
      {"https://ar.shop.example/?title=Caf&eacute;&amp;prijs=&euro;5&amp;n=&Ntilde;",
       {{"title", "Café"}, {"prijs", "€5"}, {"n", "Ñ"}}},
      {"https://ar.shop.example/?id=1&bogus;", {{"id", "1"}, {"bogus;", ""}}},  // unknown: stays
      {"https://ar.shop.example/page", {}},
      {"pelmora://open?id=9", {{"id", "9"}}},
      {"not a url?id=9", {}},
      {"", {}},
      {"https://ar.shop.example/?=novalue&&flag&id=", {{"flag", ""}, {"id", ""}}},
      {"https://ar.shop.example/?Width=1&iD=2&WIDTH=3&id=4", {{"Width", "1,3"}, {"iD", "2,4"}}},
      {"https://ar.shop.example/?%49D=1&id=2", {{"ID", "1,2"}}},  // folded after decoding
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLinkQuery(c.url), c.expected) << c.url;
}

// A size no room can hold must not reach the drawing: it is read as no size at all.
TEST(LinkQuery, SizesAreFinitePositiveAndAtMostTwentyMetres) {
  struct Case {
    const char* text;
    // None stands for no usable size. The limit of 2000 itself is accepted and 2000.01 is not;
    // 1e-50 is too small for a float and is refused as zero is.
    std::optional<float> centimetres;
  } cases[] = {
      {"70", 70.0f}, {"0.5", 0.5f}, {" 2000 ", 2000.0f}, {"2e3", 2000.0f}, {"2000.01", {}}, {"2001", {}},
      {"1e39", {}},  {"-1e39", {}}, {"inf", {}},         {"nan", {}},      {"0", {}},       {"-0", {}},
      {"-5", {}},    {"1e-50", {}}, {"wide", {}},        {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLinkSize(c.text), c.centimetres) << c.text;
}

// Links come from pages and printed codes, so a long one must not take long: one that is
// nearly all names, each new, and then each repeated.
TEST(LinkQuery, UserinfoBeforeTheHostIsDropped) {
  // The last @ before the host ends the userinfo, so a@b@ goes as a whole. An @ after the first
  // slash, question mark or hash belongs to the rest of the link and stays, as does one in a link
  // without two slashes.
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@ar.shop.example/?id=1", "https://ar.shop.example/?id=1"},
      {"https://user@ar.shop.example", "https://ar.shop.example"},
      {"https://a@b@ar.shop.example:443/x", "https://ar.shop.example:443/x"},
      {"https://ar.shop.example/?mail=a@b", "https://ar.shop.example/?mail=a@b"},
      {"https://ar.shop.example/#a@b", "https://ar.shop.example/#a@b"},
      {"https://ar.shop.example/a@b", "https://ar.shop.example/a@b"},
      {"mailto:user@ar.example", "mailto:user@ar.example"},
      {"user@ar.example", "user@ar.example"},
      {"", ""},
  };
  for (const auto& [link, bare] : cases) EXPECT_EQ(WithoutUserinfo(link), bare) << link;
}

TEST(LinkQuery, LongLinkWithThousandsOfNamesParses) {
  std::string link = "x:?0";  // some 12,700 names in 65,000 bytes
  // The link already holds the name 0, so the loop goes on from 1, and afterwards this number is
  // also the count of names.
  int names = 1;
  while (link.size() < 65000) link += "&" + std::to_string(names++);
  const QueryParameters parameters = ParseLinkQuery(link);
  EXPECT_EQ(parameters.size(), static_cast<std::size_t>(names));
  EXPECT_EQ(parameters.at("0"), "");

  std::string repeated = "x:?";
  // Even numbers go under id and odd ones under ID, which must fold into one parameter spelled as
  // the first. The leading & only makes an empty part, which is skipped.
  for (int i = 0; i < 13000; ++i) repeated += i % 2 ? "&ID=" + std::to_string(i) : "&id=" + std::to_string(i);
  const QueryParameters joined = ParseLinkQuery(repeated);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined.begin()->first, "id");
  // The values are joined in the order of the link.
  EXPECT_EQ(joined.begin()->second.substr(0, 8), "0,1,2,3,");
}

}  // namespace
}  // namespace Pelmora::Platform
