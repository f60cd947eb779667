/*
 * Checks that favourites outlive a process reset when they are kept in an SQLite store under a
 * temporary folder. A restart forgets the list in memory and then opens the store afresh over the
 * same folder, so what is read next has to come from disk. The tests cover a plain round trip, an
 * entry that is no list, and one addition to ten thousand stored records through the background
 * store.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "favourites/Favourites.h"
#include "platform/desktop/sqlite/BackgroundStore.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "support/TempFolder.h"

namespace Pelmora {
namespace {

ContentPtr Record(const char* id, std::optional<std::string> variation, Platform::Vector3 size, float price) {
  auto c = std::make_shared<Content>();
  c->id = id;
  c->variationID = std::move(variation);
  c->articleCode = std::string("TVH-") + id;
  c->src = "https://shop.example/images/a.jpg";
  c->webPage = "https://shop.example/product/a/";
  c->title = "Zomer aan de Dijk";
  c->description = "Olie op doek";
  c->dimensions = size;
  c->price = price;
  return c;
}

struct FavouritesRestartTest : Testing::AppTest {
  // The reset comes first because it lets go of the store in use; a store set before it would be
  // dropped as well.
  void Restart() {
    ResetProcessState();
    Favourites::SetStore(Platform::Desktop::SqliteStore::Open(data.Path()));
  }
  Testing::TempFolder data;
};

TEST_F(FavouritesRestartTest, FavouritesSurviveARestartOverTheSameFile) {
  Restart();
  const auto first = Record("812", "815", {0.5f, 0.7f, 0}, 49.95f);
  // Neither 0.1 nor 0.02 has an exact binary form, so the equality after the restart also fails if
  // the stored decimals lose digits.
  const auto second = Record("1201", std::nullopt, {0.3f, 0.4f, 0.02f}, 0.1f);
  second->description = std::nullopt;
  Favourites::GetFavourites();
  Favourites::AddFavourite(first);
  Favourites::AddFavourite(second);
  EXPECT_EQ(Favourites::GenerateKey(*first), "812,815-0.5x0.7x0");

  Restart();
  const auto& stored = Favourites::GetFavourites();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(*stored[0], *first);
  EXPECT_EQ(*stored[1], *second);
  // The price here is 1 where 49.95 was stored: price is no part of the key, so the record still
  // matches.
  EXPECT_TRUE(Favourites::IsFavourite(*Record("812", "815", {0.5f, 0.7f, 0}, 1)));
  EXPECT_TRUE(log.Contains("Loaded 2 favourites."));
}

TEST_F(FavouritesRestartTest, UnreadableStoredEntryIsKeptAsideAndTheListStartsEmpty) {
  {
    // The block lets go of this store before Restart opens the same folder.
    auto store = Platform::Desktop::SqliteStore::Open(data.Path());
    ASSERT_TRUE(store->Save("favourites", "{\"not\": \"a list\"}"));
  }
  Restart();
  EXPECT_TRUE(Favourites::GetFavourites().empty());
  EXPECT_FALSE(log.Texts(Platform::LogLevel::Error).empty());
  Favourites::AddFavourite(Record("1", "", {}, 0));

  // The unreadable entry is still there under another key, untouched by the new write.
  auto store = Platform::Desktop::SqliteStore::Open(data.Path());
  std::optional<std::string> keptAside;
  for (const auto& line : log.Texts(Platform::LogLevel::Error)) {
    const auto quote = line.find("favourites.unreadable");
    // Cuts the key out of the message, from the known prefix up to the closing quote, so the
    // lookup below follows the name the store really chose.
    if (quote != std::string::npos) keptAside = line.substr(quote, line.find('\'', quote) - quote);
  }
  ASSERT_TRUE(keptAside);
  EXPECT_EQ(store->Load(*keptAside), "{\"not\": \"a list\"}");
}

// As the app runs: saves encoded and written on the store's thread, the list read ahead.
TEST_F(FavouritesRestartTest, WithTenThousandStoredAddingOneKeepsEveryOtherAndTheStoredForm) {
  constexpr int kStored = 10'000;
  auto numbered = [](int i) {
    // The same number gives an equal record each time, so the last loop can rebuild what it
    // expects instead of keeping it. The quotes and the line break in the title have to be escaped
    // in the stored text.
    const std::string id = std::to_string(i);
    auto c = Record(id.c_str(), "v" + id, {0.01f * float(i % 300), 0.7f, 0}, 0.5f + float(i));
    c->title = "Artwork \"" + id + "\"\n";
    return c;
  };
  // Stored by the plain store, one write of the whole list, as an earlier run left it.
  ResetProcessState();
  Favourites::init();
  // Stops one short, at 9,998, so that the last of the ten thousand is added after the store is
  // set and that single add writes the whole list.
  for (int i = 0; i + 1 < kStored; ++i) Favourites::AddFavourite(numbered(i));
  Favourites::SetStore(Platform::Desktop::SqliteStore::Open(data.Path()));
  Favourites::AddFavourite(numbered(kStored - 1));
  ResetProcessState();
  const std::string before = *Platform::Desktop::SqliteStore::Open(data.Path())->Load("favourites");

  Favourites::SetStore(Platform::Desktop::BackgroundStore::Wrap(Platform::Desktop::SqliteStore::Open(data.Path())));
  Favourites::Preload();
  ASSERT_FALSE(Favourites::IsFavourite(*numbered(kStored)));
  Favourites::AddFavourite(numbered(kStored));
  ResetProcessState();  // lets the store go: what it holds queued is written first

  const std::string after = *Platform::Desktop::SqliteStore::Open(data.Path())->Load("favourites");
  ASSERT_EQ(before.back(), ']');
  // Without its closing bracket the old text must open the new one: [a,b] grows to [a,b,c], and
  // both start with [a,b. A changed spelling of an older record would show here even if it still
  // parsed to the same values.
  EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
  const auto added = nlohmann::ordered_json::parse(after).back();
  EXPECT_EQ(added["id"], std::to_string(kStored));

  Restart();
  const auto& list = Favourites::GetFavourites();
  ASSERT_EQ(list.size(), std::size_t{kStored + 1});
  // Runs to kStored inclusive, as index 10,000 is the record added last.
  for (int i = 0; i <= kStored; ++i)
    if (*list[i] != *numbered(i)) ADD_FAILURE() << "entry " << i << " differs";
}

}  // namespace
}  // namespace Pelmora
