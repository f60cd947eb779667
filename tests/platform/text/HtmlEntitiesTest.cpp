#include <gtest/gtest.h>

#include "platform/text/HtmlEntities.h"

namespace Pelmora::Platform {
namespace {

TEST(HtmlEntities, DecodesNamedAndNumericReferencesAndLeavesTheRestAsWritten) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"100 &times; 100 cm", "100 × 100 cm"},
      {"Dijk &amp; Zee", "Dijk & Zee"},
      // WordPress's typography: decimal and hexadecimal references.
      {"Dijk &#038; Zee&#8217;s &#x2013; &#X2014;", "Dijk & Zee’s – —"},
      {"&#128444;", "🖼"},
      // Not a character one may show: kept as written.
      {"&#0; &#7; &#xD800; &#x110000; &#99999999999;", "&#0; &#7; &#xD800; &#x110000; &#99999999999;"},
      {"&#; &#x; &#12a; &#xfg; &nosuch; & amp;", "&#; &#x; &#12a; &#xfg; &nosuch; & amp;"},
      {"&amp;amp;", "&amp;"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace Pelmora::Platform
