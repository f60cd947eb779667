/*
 * Checks replacing, searching and validity of the regex wrapper on small patterns.
 */
#include <gtest/gtest.h>

#include "platform/text/Regex.h"

namespace Pelmora::Platform {
namespace {

TEST(Regex, ShortestTagMatchDoesNotCrossALineBreak) {
  const Regex tags("<.*?>");
  // A greedy match would run from the first < to the last > and leave nothing.
  EXPECT_EQ(tags.ReplaceAll("<p>A <b>bold</b> word</p>", ""), "A bold word");
  EXPECT_EQ(tags.ReplaceAll("keep <br\n> this", ""), "keep <br\n> this");
  EXPECT_EQ(tags.ReplaceAll("no tags", ""), "no tags");
}

TEST(Regex, SearchGivesTheMatchAndItsGroups) {
  // Anchored at the end, the pattern finds png and not the earlier b; with ?size=2 after the dot,
  // no run of word characters reaches the end.
  const Regex extension(R"(\.(\w+)$)");
  auto found = extension.Search("https://shop/a.b/picture.final.png");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)[1], "png");
  EXPECT_FALSE(extension.Search("https://shop/picture.jpg?size=2"));
  EXPECT_FALSE(Regex("(").Valid());
}

TEST(Regex, ReplacementIsTakenLiterally) { EXPECT_EQ(Regex("a").ReplaceAll("aba", R"(\1$)"), R"(\1$b\1$)"); }

}  // namespace
}  // namespace Pelmora::Platform
