/*
 * Checks the plain content record and its helpers without any loader: stripping tags, taking a
 * file extension from an address, the state of a new record, and parsing a JSON array into
 * products. Several tests run a table of inputs through one function and stream the input into the
 * failure message. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/Utils.h"
#include "content/Content.h"
#include "content/WooCommerceDynamicContent.h"
#include "platform/core/Log.h"
#include "support/HostileInputRow.h"

namespace Pelmora {
namespace {

TEST(ContentRecord, StripTagsRemovesTagsOnOneLineOnly) {
  EXPECT_EQ(Content::StripTags(std::string("<p>A <b>bold</b> word</p>")), "A bold word");
  // A tag broken by a line end is not taken for a tag, so the whole text comes back as it was.
  EXPECT_EQ(Content::StripTags(std::string("a <span\nclass=x> b")), "a <span\nclass=x> b");
  EXPECT_EQ(Content::StripTags(std::string("plain text")), "plain text");
  EXPECT_EQ(Content::StripTags(std::nullopt), "");
}

TEST(ContentRecord, StripTagsDropsTheTextOfScriptsAndStyles) {
  // An unclosed script drops the rest of the text, even past a line end, which leaves "Open ".
  // Closing tags match in any letter case and with a space before the bracket.
  const std::pair<const char*, const char*> cases[] = {
      {"<script>alert(1)</script><b>Bold</b>", "Bold"},
      {"A <SCRIPT type=\"text/javascript\">alert(1)</ScRiPt>title", "A title"},
      {"<style media=\"all\">p { color: red }</style>Red", "Red"},
      {"Open <script>alert(1) <b>and</b>\nmore", "Open "},
      {"a<script>x</script>b<style>y</style>c<script>z</script >d", "abcd"},
      {"<script>\nlines\n</script>kept", "kept"},
      {"<script>if (a < b) x = '</p>';</script>ok", "ok"},
      // Not such elements: their text stays.
      {"<scripts>kept</scripts>", "kept"},
      {"<styled>kept</styled>", "kept"},
      {"<p>script and style</p>", "script and style"},
      {"<script\nsrc=x>kept", "<script\nsrc=x>kept"},
      {"a < script > b", "a  b"},
  };
  for (const auto& [text, stripped] : cases) EXPECT_EQ(Content::StripTags(std::string(text)), stripped) << text;
  Testing::HostileInputRow(16, "a title with a `<script>` or `<style>`", "their text dropped with their tags");
}

TEST(ContentRecord, StripTagsOnAMebibyteOfMarkupReturns) {
  // Each piece ends in a lone "<", so the stripper meets a stray bracket before each next tag and
  // an unclosed one at the very end.
  std::string text;
  while (text.size() < (1u << 20)) text += "<p class=\"x\">word <b>bold</b></p>\n<";
  const std::string stripped = Content::StripTags(text);
  EXPECT_LT(stripped.size(), text.size());
  EXPECT_EQ(stripped.find("<b>"), std::string::npos);
}

TEST(ContentRecord, ExtensionIsTheLastDottedWordAtTheEnd) {
  struct Case {
    std::optional<std::string> src;
    const char* extension;
  } cases[] = {
      {"https://shop/a/picture.jpg", "jpg"}, {"https://shop/a/pic.final.png", "png"},
      {"https://shop/a/PICTURE.JPG", "JPG"}, {"https://shop/a/picture.jpg?w=300", ""},
      {"https://shop/a/picture", ""},        {std::nullopt, ""},
      {"https://shop/model.obj", "obj"},
  };
  // The letter case is kept, and a query after the name hides the extension: "picture.jpg?w=300"
  // gives "".
  for (const auto& c : cases) {
    Content content;
    content.src = c.src;
    EXPECT_EQ(content.GetExtension(), c.extension) << c.src.value_or("(none)");
  }
}

TEST(ContentRecord, NewRecordHasEverythingAbsent) {
  Content content;
  EXPECT_FALSE(content.id || content.variationID || content.src || content.title);
  // Size and price are plain values, so zero stands for absent here.
  EXPECT_EQ(content.dimensions, (Platform::Vector3{0, 0, 0}));
  EXPECT_EQ(content.price, 0);
}

TEST(ContentRecord, JsonArrayOfRecords) {
  using Product = WooCommerceDynamicContent::WooCommerceProduct;
  Platform::LogCapture log;
  auto empty = Utils::FromJsonArray<Product>("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto two = Utils::FromJsonArray<Product>(R"([{"id": 1, "price": "9.5"}, {"id": 2}])");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].price, "9.5");
  // Read before the bad inputs, so that the three lines expected at the end can only come from
  // them.
  EXPECT_TRUE(log.Lines().empty());
  // An object is valid JSON but no array, so it fails like the others, with one log line each.
  for (const char* bad : {"not json", "{\"code\": \"rest_no_route\"}", ""}) {
    EXPECT_FALSE(Utils::FromJsonArray<Product>(bad)) << bad;
  }
  EXPECT_EQ(log.Texts(), std::vector<std::string>(3, "Could not parse JSON array."));
}

}  // namespace
}  // namespace Pelmora
