/*
 * Pins down how favourites are keyed, stored, read back and removed, using a store in memory that
 * the tests can inspect and corrupt. Adding and removing go through the Favourites functions; the
 * tests then look at the live list, the log and the raw stored text. A simulated restart forgets
 * the process state but hands the same store back, which separates what was saved from what was
 * merely remembered. The list is loaded once per run, on first use, so a test that edits the
 * stored text must restart before the edit is seen.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "favourites/Favourites.h"
#include "favourites/MemoryStore.h"

namespace Pelmora {
namespace {

using Platform::Culture;
using Platform::LogLevel;
using Platform::Vector3;
using Text = std::optional<std::string>;

ContentPtr Record(Text id, Text variationID, Vector3 dimensions = {}, float price = 0) {
  auto content = std::make_shared<Content>();
  content->id = std::move(id);
  content->variationID = std::move(variationID);
  content->dimensions = dimensions;
  content->price = price;
  return content;
}

struct FavouritesTest : Testing::AppTest {
  // Members are initialised before the constructor body runs, so the store already exists here
  // although it is declared below.
  FavouritesTest() { Favourites::SetStore(store); }

  // A new run of the app: memory is forgotten, the save system is not.
  void Restart(Culture culture = Culture::Invariant()) {
    // Culture and store are set after the reset so that neither can be lost to it. The culture has
    // to be in place before the list is next used, since keys depend on it.
    ResetProcessState();
    Culture::SetCurrent(std::move(culture));
    Favourites::SetStore(store);
  }
  // A missing entry and an empty one both give an empty text; look in the entries themselves to
  // tell them apart.
  std::string Stored() { return store->entries.count("favourites") ? store->entries.at("favourites") : ""; }

  // Shared with Favourites: the fixture's own reference keeps the entries alive when a reset drops
  // the other one.
  std::shared_ptr<Testing::MemoryStore> store = std::make_shared<Testing::MemoryStore>();
};

TEST_F(FavouritesTest, KeyJoinsIdVariationAndSizesInTheCurrentCulture) {
  struct Case {
    Text id, variationID;
    Vector3 dimensions;
    Culture culture;
    std::string key;
  };
  // An absent variation and an empty one give the same key, and an absent id leaves nothing before
  // the comma. Sizes are rounded to seven significant digits, so 1.2345678 is written as 1.234568,
  // and a decimal comma turns 0.5 into 0,5.
  const Case cases[] = {
      {"812", "815", {0.5f, 0.7f, 0}, Culture::Invariant(), "812,815-0.5x0.7x0"},
      {"812", std::nullopt, {0.5f, 0.7f, 0}, Culture::Invariant(), "812,-0.5x0.7x0"},
      {"812", "", {0.5f, 0.7f, 0}, Culture::Invariant(), "812,-0.5x0.7x0"},
      {"812", std::nullopt, {0, 0, 0}, Culture::Invariant(), "812,-0x0x0"},
      {std::nullopt, std::nullopt, {0, 0, 0}, Culture::Invariant(), ",-0x0x0"},
      {"812", "815", {0.5f, 0.7f, 0.02f}, Culture::Invariant(), "812,815-0.5x0.7x0.02"},
      {"812", "815", {1.2345678f, 100, 0}, Culture::Invariant(), "812,815-1.234568x100x0"},
      {"812", "815", {0.5f, 0.7f, 0}, Culture::DecimalComma(), "812,815-0,5x0,7x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Culture::SetCurrent(c.culture);
    EXPECT_EQ(Favourites::GenerateKey(*Record(c.id, c.variationID, c.dimensions)), c.key);
  }
}

TEST_F(FavouritesTest, FavouritesSurviveARestartWithEveryFieldAndInOrder) {
  auto first = Record("812", "815", {0.5f, 0.7f, 0}, 49.95f);
  first->articleCode = "AC-812";
  first->src = "https://shop.test/812.jpg";
  first->webPage = "https://shop.test/p/812";
  first->title = "Harbour at dusk";
  first->description = "";  // empty stays empty; the absent texts of the second stay absent
  auto second = Record("77", std::nullopt, {1.2f, 0.8f, 0.03f}, 1250);
  second->title = "Quote \" and unicode \u00e9";

  EXPECT_TRUE(Favourites::GetFavourites().empty());
  Favourites::AddFavourite(first);
  Favourites::AddFavourite(second);
  const auto& live = Favourites::GetFavourites();
  // Both calls must return the same object, since callers hold the list by reference while it
  // changes.
  EXPECT_EQ(&live, &Favourites::GetFavourites());
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0], first);  // the very records, not copies
  EXPECT_EQ(live[1], second);

  Restart();
  // Drops the lines of the first run, so that the exact comparison below sees the load and nothing
  // else.
  log.Clear();
  const auto& read = Favourites::GetFavourites();
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Loaded 2 favourites."});
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(*read[0], *first);
  EXPECT_EQ(*read[1], *second);
  // These repeat parts of the comparison above with plain values, so they still catch a lost field
  // if the equality of Content should overlook it.
  EXPECT_EQ(read[0]->price, 49.95f);
  EXPECT_EQ(read[0]->dimensions, (Vector3{0.5f, 0.7f, 0}));
  EXPECT_FALSE(read[1]->description.has_value());
  EXPECT_EQ(read[0]->description, "");

  // A record made afresh from the same id, variation and size is the same favourite.
  EXPECT_TRUE(Favourites::IsFavourite(*Record("812", "815", {0.5f, 0.7f, 0})));
  EXPECT_FALSE(Favourites::IsFavourite(*Record("812", "815", {0.5f, 0.7f, 0.01f})));
}

TEST_F(FavouritesTest, StoredEntryIsAListOfRecordsUnderTheirFieldNames) {
  auto content = Record("812", "", {0.5f, 0.7f, 0}, 49.95f);
  content->title = "T";
  Favourites::AddFavourite(content);

  const std::string text = Stored();
  // With exceptions turned off, broken text parses to a discarded value, which is no array, so the
  // assertion below fails and prints the text.
  const auto document = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(document.is_array()) << text;
  ASSERT_EQ(document.size(), 1u);
  const auto& record = document[0];
  for (const char* name : {"id", "variationID", "articleCode", "src", "webPage", "title", "description"})
    EXPECT_TRUE(record.contains(name)) << name;
  EXPECT_EQ(record["id"], "812");
  EXPECT_EQ(record["variationID"], "");
  // Never set, so it is written as null rather than left out; that keeps it distinct from the
  // empty variation above.
  EXPECT_TRUE(record["src"].is_null());
  // The comparison is made in double precision: 0.7f widened to a double would be about 0.69999999
  // and would not equal 0.7. An integer zero and a floating zero do compare equal here.
  EXPECT_EQ(record["dimensions"], (nlohmann::json{{"x", 0.5}, {"y", 0.7}, {"z", 0}}));
  // The shortest decimal that reads back as the float, not its binary expansion.
  EXPECT_NE(text.find("\"price\":49.95}"), std::string::npos) << text;
}

TEST_F(FavouritesTest, NumbersReadBackBitForBit) {
  // Picked for the places where decimal conversion goes wrong: neighbouring floats around 0.1, the
  // smallest normal and subnormal values, the largest float, a negative zero, and 16777216, beyond
  // which floats no longer hold every integer.
  const float values[] = {49.95f,      0.1f,    std::nextafter(0.1f, 1.0f),
                          1.0f / 3,    FLT_MIN, FLT_TRUE_MIN,
                          FLT_MAX,     -0.0f,   -1234.5678f,
                          16777216.0f, 3.0e-8f, 0.7f,
                          INFINITY};  // a shop's "1e39" reads as infinity, and must come back too
  // All records share the id 1, which does no harm because adding does not merge duplicates. Each
  // value is tried as price and width, negated as height and divided by seven as depth.
  for (float v : values) Favourites::AddFavourite(Record("1", std::nullopt, {v, -v, v / 7}, v));
  Restart();
  const auto& read = Favourites::GetFavourites();
  ASSERT_EQ(read.size(), std::size(values));
  for (std::size_t i = 0; i < read.size(); ++i) {
    const float v = values[i];
    SCOPED_TRACE(v);
    // Compared as bits because == treats 0.0 and -0.0 as equal, so a lost sign would go unnoticed.
    for (auto [got, want] : {std::pair{read[i]->price, v},
                             {read[i]->dimensions.x, v},
                             {read[i]->dimensions.y, -v},
                             {read[i]->dimensions.z, v / 7}})
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want));
  }
}

// Kept apart from the bitwise test: many bit patterns mean not-a-number and none equals itself, so
// isnan is the check that fits.
TEST_F(FavouritesTest, NotANumberReadsBackAsNotANumber) {
  Favourites::AddFavourite(Record("1", std::nullopt, {NAN, 0, 0}, NAN));
  Restart();
  ASSERT_EQ(Favourites::GetFavourites().size(), 1u);
  EXPECT_TRUE(std::isnan(Favourites::GetFavourites()[0]->price));
  EXPECT_TRUE(std::isnan(Favourites::GetFavourites()[0]->dimensions.x));
}

TEST_F(FavouritesTest, StoredListIsReadOncePerRun) {
  // A mere question is enough to trigger the load, which the single log line confirms.
  EXPECT_FALSE(Favourites::IsFavourite(*Record("1", std::nullopt)));
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Loaded 0 favourites."});
  // Memory is the truth for the rest of the run.
  store->entries["favourites"] = R"([{"id":"1"}])";
  EXPECT_FALSE(Favourites::IsFavourite(*Record("1", std::nullopt)));
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  // Still the one line from the first question, so the changed entry was not read again.
  EXPECT_EQ(log.Texts().size(), 1u);

  Restart();
  EXPECT_TRUE(Favourites::IsFavourite(*Record("1", std::nullopt)));
}

// A change made before any read must load the stored list first, or writing it would replace the
// old entries. Here the stored ids go from 1,2 to 1,2,3 and then to 2,3, with a restart before
// each change.
TEST_F(FavouritesTest, ChangingTheListFirstInARunKeepsWhatWasStored) {
  Favourites::AddFavourite(Record("1", std::nullopt));
  Favourites::AddFavourite(Record("2", std::nullopt));
  Restart();
  Favourites::AddFavourite(Record("3", std::nullopt));  // nobody asked anything before
  Restart();
  Favourites::RemoveFavourite(*Record("1", std::nullopt));
  Restart();
  std::vector<std::optional<std::string>> ids;
  for (const ContentPtr& entry : Favourites::GetFavourites()) ids.push_back(entry->id);
  EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{"2", "3"}));
}

// The record is added while the key holds 0.5x0.7x0 and looked up when it holds 0,5x0,7x0. This
// matches only if the keys of loaded records are built again in the new culture.
TEST_F(FavouritesTest, KeysAreComputedAfreshAfterTheCultureChanged) {
  Favourites::AddFavourite(Record("812", "815", {0.5f, 0.7f, 0}));
  Restart(Culture::DecimalComma());
  EXPECT_TRUE(Favourites::IsFavourite(*Record("812", "815", {0.5f, 0.7f, 0})));
}

// Removal goes by product id, not by the full key: asking for 812 in one size also drops the 812
// with another variation and size, while 900 stays although its size is the same.
TEST_F(FavouritesTest, RemovingOneSizeOfAProductRemovesAllItsFavourites) {
  auto small = Record("812", "815", {0.5f, 0.7f, 0});
  auto large = Record("812", "816", {1.0f, 1.4f, 0});
  auto other = Record("900", "901", {0.5f, 0.7f, 0});
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  for (const auto& c : {small, large, other}) Favourites::AddFavourite(c);
  log.Clear();

  Favourites::RemoveFavourite(*Record("812", "815", {0.5f, 0.7f, 0}));
  // The logged key is that of the record passed in, and the count is what remains after the
  // removal, one of three.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"Removing Favourite key 812,815-0.5x0.7x0", "Writing 1 favourites."}));
  EXPECT_EQ(Favourites::GetFavourites(), std::vector<ContentPtr>{other});
  EXPECT_FALSE(Favourites::IsFavourite(*small));
  EXPECT_FALSE(Favourites::IsFavourite(*large));
  EXPECT_TRUE(Favourites::IsFavourite(*other));

  Restart();
  ASSERT_EQ(Favourites::GetFavourites().size(), 1u);
  EXPECT_EQ(*Favourites::GetFavourites()[0], *other);
}

TEST_F(FavouritesTest, DuplicatesAreKeptAndGoTogether) {
  auto content = Record("5", std::nullopt);
  auto other = Record("6", std::nullopt);
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  // The list becomes 5, 6, 5, with the first and the last being the same record.
  for (const auto& c : {content, other, content}) Favourites::AddFavourite(c);
  EXPECT_EQ(Favourites::GetFavourites().size(), 3u);

  // After a restart the list alone holds its records; removing by one of its own entries
  // drops that entry while later ones are still compared with it.
  Restart();
  ASSERT_EQ(Favourites::GetFavourites().size(), 3u);
  Favourites::RemoveFavourite(*Favourites::GetFavourites().front());
  ASSERT_EQ(Favourites::GetFavourites().size(), 1u);
  EXPECT_EQ(*Favourites::GetFavourites().front(), *other);
  EXPECT_FALSE(Favourites::IsFavourite(*content));

  // Removing what is no favourite still writes the list.
  const int saves = store->saves;
  Favourites::RemoveFavourite(*content);
  // The list's text has not changed, so the count of saves is what shows that a write took place.
  EXPECT_EQ(store->saves, saves + 1);
  EXPECT_TRUE(Favourites::IsFavourite(*other));
}

TEST_F(FavouritesTest, UnreadableEntryIsReportedKeptAsideAndNotOverwritten) {
  struct Case {
    const char* stored;
    bool readable;
  };
  // Missing or null fields are accepted, but a field of the wrong type or a number out of range
  // makes the whole entry unreadable, not just that record.
  const Case cases[] = {
      {R"([{"id":"7"}])", true},  // fields that are missing take their start values
      {R"([{"id":null,"dimensions":null,"price":null}])", true},
      {"[]", true},
      {"not json", false},
      {R"({"id":"7"})", false},
      {"[1]", false},
      {R"([{"id":7}])", false},
      {R"([{"dimensions":[0.5,0.7,0]}])", false},
      {R"([{"dimensions":{"x":"0.5"}}])", false},
      {R"([{"price":"12.50"}])", false},
      {R"([{"price":3.4028236e38}])", false},  // beyond the largest float
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Replaces all entries, so what an earlier case put aside cannot satisfy the checks of this
    // one.
    store->entries = {{"favourites", c.stored}};
    Restart();
    log.Clear();
    // This call does the loading, so it has to come before the log and the store are looked at.
    const std::size_t count = Favourites::GetFavourites().size();
    if (c.readable) {
      EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
      // Loading alone must not rewrite the entry, even where missing fields were filled in.
      EXPECT_EQ(Stored(), c.stored);
      continue;
    }
    EXPECT_EQ(count, 0u);
    const auto errors = log.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message.
    EXPECT_EQ(errors[0].rfind("Stored favourites cannot be read (", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("kept aside as 'favourites.unreadable'"), std::string::npos) << errors[0];
    EXPECT_TRUE(log.Contains("Loaded 0 favourites."));

    // Adding writes a new list under the usual key, which must leave the copy put aside as it was.
    Favourites::AddFavourite(Record("9", std::nullopt));
    EXPECT_EQ(store->entries.at("favourites.unreadable"), c.stored);
    EXPECT_NE(Stored().find("\"id\":\"9\""), std::string::npos);
  }
}

TEST_F(FavouritesTest, UnreadableEntryThatCannotBeKeptAsideIsLeftAlone) {
  store->entries["favourites"] = "not json";
  // Makes KeepAside return nothing and leave the entry where it is.
  store->keepAsideFails = true;
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  Favourites::AddFavourite(Record("9", std::nullopt));
  EXPECT_TRUE(Favourites::IsFavourite(*Record("9", std::nullopt)));
  // The add counts in memory but is not written, because a save would destroy the one copy of the
  // unreadable text.
  EXPECT_EQ(Stored(), "not json");
}

TEST_F(FavouritesTest, WithoutASaveSystemFavouritesLiveInMemoryAndThatIsReportedOnce) {
  Favourites::SetStore(nullptr);
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  Favourites::AddFavourite(Record("9", std::nullopt));
  // An id that is not in the list, so 9 must stay. With the read and the add this is the third use
  // without a store, yet the error below appears once.
  Favourites::RemoveFavourite(*Record("10", std::nullopt));
  EXPECT_TRUE(Favourites::IsFavourite(*Record("9", std::nullopt)));
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{"No save system: favourites are kept in memory only."});
  // The line is logged even with no store to write to, so it is no proof that anything was saved.
  EXPECT_TRUE(log.Contains("Writing 1 favourites."));
}

}  // namespace
}  // namespace Pelmora
