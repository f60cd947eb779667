#include <gtest/gtest.h>

#include "TestSupport.h"
#include "favourites/Favourites.h"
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
  void Restart() {
    ResetProcessState();
    Favourites::SetStore(Platform::Desktop::SqliteStore::Open(data.Path()));
  }
  Testing::TempFolder data;
};

TEST_F(FavouritesRestartTest, FavouritesSurviveARestartOverTheSameFile) {
  Restart();
  const auto first = Record("812", "815", {0.5f, 0.7f, 0}, 49.95f);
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
  EXPECT_TRUE(Favourites::IsFavourite(*Record("812", "815", {0.5f, 0.7f, 0}, 1)));
  EXPECT_TRUE(log.Contains("Loaded 2 favourites."));
}

TEST_F(FavouritesRestartTest, UnreadableStoredEntryIsKeptAsideAndTheListStartsEmpty) {
  {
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
    if (quote != std::string::npos) keptAside = line.substr(quote, line.find('\'', quote) - quote);
  }
  ASSERT_TRUE(keptAside);
  EXPECT_EQ(store->Load(*keptAside), "{\"not\": \"a list\"}");
}

}  // namespace
}  // namespace Pelmora
