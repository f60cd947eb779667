/*
 * Feeds word lists to an option table that AddOpenOptions has filled and checks what comes back.
 * ParseOpen builds a fresh table for each parse, so no value leaks from one case to the next, and
 * gathers the status, the options and both text streams in one Parsed. An empty status means the
 * words were accepted, 2 a mistake in them and 0 a call for help. The last test reads the table's
 * help text without parsing.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "runner/SharedOptions.h"

namespace Pelmora::Runner {
namespace {

struct Parsed {
  std::optional<int> status;
  OpenOptions options;
  std::string out, err;
};

// The table writes into parsed.options, so that object has to stay in place until Parse is done.
// The streams are copied out only after that.
Parsed ParseOpen(const std::vector<std::string>& words) {
  Parsed parsed;
  OptionTable table;
  AddOpenOptions(table, parsed.options);
  std::ostringstream out, err;
  parsed.status = table.Parse(words, "USAGE\n", out, err);
  parsed.out = out.str();
  parsed.err = err.str();
  return parsed;
}

// What a parse gave, as one comparable text.
std::string Summary(const OpenOptions& o) {
  std::ostringstream s;
  // An option that was not given shows as "-", or -1 for the language. The two flags stand side by
  // side without a separator: "01" is no favourite, but a screenshot.
  s << o.link << "|" << o.shop.value_or("-") << "|" << (o.config ? o.config->string() : "-") << "|"
    << (o.language ? static_cast<int>(*o.language) : -1) << "|" << (o.dataDir ? o.dataDir->string() : "-") << "|"
    << (o.wallPhoto ? o.wallPhoto->string() : "-") << "|" << o.wallWidth << "|" << o.tap.x << "," << o.tap.y << "|"
    << o.favourite << o.screenshot << "|" << (o.screenshotFile ? o.screenshotFile->string() : "-") << "|"
    << static_cast<int>(o.logLevel) << "|" << o.timeoutSeconds;
  return s.str();
}

const std::string kLink = "https://ar.example/?id=5";

TEST(OptionTable, EveryValueIsReadAlikeAfterABlankOrAnEqualsSign) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"--shop", "http://127.0.0.1:9"},
      {"--config", "c.json"},
      {"--language", "NL"},
      {"--data-dir", "d"},
      {"--wall", "w.png"},
      {"--wall-width", "3.5"},
      {"--tap", "0.25,0.75"},
      {"--screenshot", "s.png"},
      {"--log-level", "error"},
      {"--timeout", "7.5"},
  };
  std::vector<std::string> apart{kLink}, joined{kLink};
  for (const auto& [name, value] : values) {
    apart.insert(apart.end(), {name, value});
    joined.push_back(name + "=" + value);
  }
  const auto a = ParseOpen(apart), j = ParseOpen(joined);
  ASSERT_EQ(a.status, std::nullopt) << a.err;
  ASSERT_EQ(j.status, std::nullopt) << j.err;
  EXPECT_EQ(Summary(a.options), Summary(j.options));
  // Comparing the two spellings alone would pass if both were misread in the same way, so one of
  // them is held against fixed text too. NL shows as 2 and the error level as 2, the numbers of
  // their enum values.
  EXPECT_EQ(Summary(a.options), kLink + "|http://127.0.0.1:9|c.json|2|d|w.png|3.5|0.25,0.75|01|s.png|2|7.5");
}

// The "--" itself is swallowed, and options before it still count: here --favourite is set and the
// dashed word becomes the link.
TEST(OptionTable, ALinkThatStartsWithADashGoesAfterTheEndOfOptions) {
  const auto parsed = ParseOpen({"--favourite", "--", "-x://odd/?id=5"});
  ASSERT_EQ(parsed.status, std::nullopt) << parsed.err;
  EXPECT_EQ(parsed.options.link, "-x://odd/?id=5");
  EXPECT_TRUE(parsed.options.favourite);
  // Without --, the same word is an option nobody knows.
  EXPECT_EQ(ParseOpen({"-x://odd/?id=5"}).status, 2);
  // After --, --help is a word too.
  EXPECT_EQ(ParseOpen({"--", "--help"}).options.link, "--help");
}

// The word after a bare --screenshot is ambiguous. In the first case no link is known yet, so the
// link stays the LINK and no file is set. In the third the link came earlier, so shot.png is the
// file. An equals sign settles it: the fourth case takes even a link as the file and needs a
// second one as LINK. A following option, as in the last case, is not taken as a file.
TEST(OptionTable, ScreenshotTakesAFileOnlyWhenTheWordIsNoLinkStillMissing) {
  struct Case {
    std::vector<std::string> words;
    std::string link, file;
  } cases[] = {
      {{"--screenshot", kLink}, kLink, "-"},
      {{"--screenshot", "shot.png", kLink}, kLink, "shot.png"},
      {{kLink, "--screenshot", "shot.png"}, kLink, "shot.png"},
      {{"--screenshot=" + kLink, kLink}, kLink, kLink},
      {{kLink, "--screenshot", "--favourite"}, kLink, "-"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOpen(c.words);
    ASSERT_EQ(parsed.status, std::nullopt) << c.words[0] << " " << parsed.err;
    EXPECT_TRUE(parsed.options.screenshot);
    EXPECT_EQ(parsed.options.link, c.link);
    EXPECT_EQ(parsed.options.screenshotFile ? parsed.options.screenshotFile->string() : "-", c.file);
  }
}

// Each reason is a piece of the message, so a case can leave out the tail of a long one. The last
// two cases show that --wall and --wall-width are refused unless both are given.
TEST(OptionTable, MistakesAreUsageErrorsWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    const char* reason;
  } cases[] = {
      {{}, "a LINK is needed."},
      {{kLink, "--shop"}, "--shop needs URL."},
      {{kLink, "--bogus=1"}, "unknown option --bogus."},
      {{kLink, "--favourite=yes"}, "--favourite takes no value."},
      {{kLink, kLink}, "unexpected word https://ar.example/?id=5."},
      {{kLink, "--language", "FR"}, "--language takes EN or NL."},
      {{kLink, "--tap", "0.5"}, "--tap takes two fractions"},
      {{kLink, "--tap", "nan,0.5"}, "--tap takes two fractions"},
      {{kLink, "--timeout", "0"}, "--timeout takes a number of seconds above 0."},
      {{kLink, "--wall-width=-1"}, "--wall-width takes a width"},
      {{kLink, "--wall", "w.png"}, "--wall needs --wall-width too."},
      {{kLink, "--wall-width", "2"}, "--wall-width goes with --wall."},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOpen(c.words);
    EXPECT_EQ(parsed.status, 2) << c.reason;
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the message starts with the prefix.
    EXPECT_EQ(parsed.err.rfind("pelmora: ", 0), 0u) << parsed.err;
    EXPECT_NE(parsed.err.find(c.reason), std::string::npos) << parsed.err;
    EXPECT_NE(parsed.err.find("USAGE"), std::string::npos);
  }
  // Help that was asked for is no mistake: the usage goes to out, not err, and the status is 0
  // even with a valid link before it.
  const auto help = ParseOpen({kLink, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "USAGE\n");
}

TEST(OptionTable, HelpListsEveryOptionInTableOrder) {
  OpenOptions options;
  OptionTable table;
  AddOpenOptions(table, options);
  // The table is not parsed here, so the action can be empty. Added last, this flag must come
  // after the shared options but still before --help.
  table.Flag("--own", "an option of one command alone", [] {});
  const std::string help = table.Help();
  std::size_t at = 0;
  for (const char* line : {"  --shop URL ", "  --wall-width M ", "  --screenshot [FILE] ", "  --own ", "  --help "}) {
    // Each search starts where the last one matched, so a line listed too early is not found and
    // the order is checked too. The blanks around each label keep it from matching inside a longer
    // option name.
    const auto found = help.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << help;
    at = found;
  }
  // A help text of several lines keeps its column.
  EXPECT_NE(help.find("\n                      embedded demo shop"), std::string::npos) << help;
}

}  // namespace
}  // namespace Pelmora::Runner
