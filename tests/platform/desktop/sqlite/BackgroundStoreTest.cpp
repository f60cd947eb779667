#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "favourites/MemoryStore.h"
#include "platform/desktop/sqlite/BackgroundStore.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

// Counts what reaches the inner store; the test keeps a view of it after handing it over.
struct CountingStore : Testing::MemoryStore {
  std::optional<std::string> Load(const std::string& key) override {
    ++loads;
    return MemoryStore::Load(key);
  }
  int loads = 0;
};

// Holds the worker inside an encode until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void AwaitReached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false, reached_ = false;
};

TEST(BackgroundStoreTest, SavesQueuedMeanwhileCollapseIntoTheLastAndEncodeOffTheCallingThread) {
  auto owned = std::make_unique<CountingStore>();
  CountingStore& inner = *owned;
  BackgroundStore store(std::move(owned));
  Gate gate;
  std::thread::id encodedOn;
  store.SaveLater("favourites", [&] {
    encodedOn = std::this_thread::get_id();
    gate.Pass();
    return std::string("[1]");
  });
  gate.AwaitReached();
  for (const char* json : {"[2]", "[3]", "[4]"}) store.SaveLater("favourites", [json] { return std::string(json); });
  store.SaveLater("other", [] { return std::string("{}"); });
  gate.Open();
  store.Flush();

  EXPECT_NE(encodedOn, std::this_thread::get_id());
  EXPECT_EQ(inner.saves, 3);  // the first, the last of the three queued behind it, and "other"
  EXPECT_EQ(inner.entries.at("favourites"), "[4]");
  EXPECT_EQ(inner.entries.at("other"), "{}");
}

TEST(BackgroundStoreTest, ReadsSeeTheLastSaveAndComeFromMemoryAfterTheFirst) {
  auto owned = std::make_unique<CountingStore>();
  CountingStore& inner = *owned;
  inner.entries["favourites"] = "[]";
  BackgroundStore store(std::move(owned));
  EXPECT_EQ(store.Load("favourites"), "[]");
  EXPECT_EQ(store.Load("missing"), std::nullopt);
  EXPECT_EQ(store.Load("missing"), std::nullopt);
  store.SaveLater("favourites", [] { return std::string("[1]"); });
  EXPECT_EQ(store.Load("favourites"), "[1]");  // waits for the queued save
  EXPECT_TRUE(store.Save("favourites", "[2]"));
  EXPECT_EQ(store.Load("favourites"), "[2]");
  EXPECT_EQ(inner.loads, 2);  // once for each key

  // An entry kept aside is gone from memory too, and its new key reads from the store.
  const auto aside = store.KeepAside("favourites");
  ASSERT_TRUE(aside);
  EXPECT_EQ(store.Load("favourites"), std::nullopt);
  EXPECT_EQ(store.Load(*aside), "[2]");
}

TEST(BackgroundStoreTest, WhatIsQueuedWhenTheStoreGoesIsWrittenToTheFile) {
  Testing::TempFolder folder;
  {
    BackgroundStore store(SqliteStore::Open(folder.Path()));
    for (int i = 0; i < 50; ++i) store.SaveLater("favourites", [i] { return "[" + std::to_string(i) + "]"; });
  }
  EXPECT_EQ(SqliteStore::Open(folder.Path())->Load("favourites"), "[49]");
  EXPECT_EQ(BackgroundStore::Wrap(nullptr), nullptr);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
