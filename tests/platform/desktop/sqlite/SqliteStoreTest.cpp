/*
 * Saves, loads and sets aside entries in a store kept in a temporary folder, and checks the files
 * on disk and the captured error log along with the values. A store is opened on a folder and
 * closes when its pointer goes, so the tests that look at persistence or damage close one store
 * before they open the next on the same file. Damage is tested by one parameterised test, whose
 * cases each spoil the file in their own way before it is opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/core/Log.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "support/TempFolder.h"

namespace Pelmora::Platform::Desktop {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Gives every byte as it is, line ends and NULs included; a file that cannot be opened gives an
// empty string.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opening for reading and writing keeps what the file already holds, so bytes can be put over its
// middle, but fails when there is no file. The second open, without the reading flag, then creates
// it.
void WriteBytes(const std::filesystem::path& file, const std::string& bytes, std::streamoff at = 0) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) out.open(file, std::ios::binary | std::ios::out);
  out.seekp(at);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted because a directory is listed in no particular order.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Each test gets its own empty folder and its own log capture, so the counts of logged errors take
// in that test alone.
class SqliteStoreTest : public ::testing::Test {
 protected:
  Testing::TempFolder temp;
  LogCapture log;
};

TEST_F(SqliteStoreTest, EntriesComeBackExactlyAsSavedAndASaveReplacesTheOldEntry) {
  // None of the three nested folders exists; Open has to make them all.
  auto store = SqliteStore::Open(temp.Path() / "not" / "there" / "yet");
  ASSERT_TRUE(store);
  EXPECT_TRUE(std::filesystem::exists(temp.Path() / "not" / "there" / "yet" / SqliteStore::kFileName));
  EXPECT_EQ(store->Load("favourites"), std::nullopt);

  // Quotes, a would-be statement, a NUL, non-ASCII text and an empty value (not the same as none).
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"favourites", R"([{"id":"812","title":"L'été \"Zon\""}])"},
      {"x'); DROP TABLE entries; --", "[]"},
      {std::string("nul\0key", 7), std::string("a\0b", 3)},
      {"empty", ""},
  };
  // Everything is saved before anything is loaded, so a key that ran as a statement would take the
  // other entries with it. The texts with a NUL are built with their lengths, 7 and 3, or they
  // would end at it.
  for (const auto& [key, value] : entries) ASSERT_TRUE(store->Save(key, value));
  for (const auto& [key, value] : entries) EXPECT_EQ(store->Load(key), value) << key;

  ASSERT_TRUE(store->Save("favourites", "[]"));
  EXPECT_EQ(store->Load("favourites"), "[]");
  EXPECT_EQ(store->Load("x'); DROP TABLE entries; --"), "[]");
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

TEST_F(SqliteStoreTest, AStoreOpenedAfterARestartSeesWhatTheEarlierOneSaved) {
  {
    // The scope closes this store before the second opens, so the value has to come from the file
    // and not from a live store.
    auto first = SqliteStore::Open(temp.Path());
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Save("favourites", R"([{"id":"812"}])"));
    ASSERT_TRUE(first->Save("favourites", R"([{"id":"812"},{"id":"900"}])"));
  }
  auto second = SqliteStore::Open(temp.Path());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Load("favourites"), R"([{"id":"812"},{"id":"900"}])");
}

TEST_F(SqliteStoreTest, KeepAsideMovesTheEntryToAFreshKeyEveryTime) {
  auto store = SqliteStore::Open(temp.Path());
  ASSERT_TRUE(store);
  // To the store this is a value like any other; it is the caller that finds an entry unreadable
  // and asks for it to be kept aside.
  ASSERT_TRUE(store->Save("favourites", "not a list"));
  const auto first = store->KeepAside("favourites");
  ASSERT_TRUE(first);
  EXPECT_THAT(*first, MatchesRegex(R"(favourites\.unreadable-[0-9]{8}T[0-9]{6}Z)"));
  EXPECT_EQ(store->Load("favourites"), std::nullopt);
  EXPECT_EQ(store->Load(*first), "not a list");
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  EXPECT_THAT(log.Texts(LogLevel::Error)[0], HasSubstr("\"" + *first + "\""));

  // Within the same second the timestamp alone would collide.
  ASSERT_TRUE(store->Save("favourites", "still not a list"));
  const auto second = store->KeepAside("favourites");
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(store->Load(*first), "not a list");
  EXPECT_EQ(store->Load(*second), "still not a list");

  // The entry has already been moved, so there is nothing left under the key: that gives none and
  // logs no error.
  log.Clear();
  EXPECT_EQ(store->KeepAside("favourites"), std::nullopt);
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

// One way to spoil a store file. A plain function pointer is enough because the cases capture
// nothing.
struct Damage {
  const char* name;
  void (*apply)(const std::filesystem::path& file);
};
// GoogleTest finds this by its name and the argument's type, and prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const Damage& c, std::ostream* os) { *os << c.name; }

class DamagedFileTest : public SqliteStoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedFileTest, IsKeptAsideUntouchedAndAFreshStoreStarts) {
  const auto file = temp.Path() / SqliteStore::kFileName;
  GetParam().apply(file);
  // Read after the damage and before Open, which moves the file; the file kept aside must match
  // these bytes exactly.
  const std::string badBytes = ReadBytes(file);

  auto store = SqliteStore::Open(temp.Path());
  ASSERT_TRUE(store);
  const auto errors = log.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("damaged"));

  const auto files = FilesIn(temp.Path());
  // Exactly two files: the fresh store under the usual name and the damaged one beside it.
  ASSERT_EQ(files.size(), 2u);
  const auto& aside = files[0] == file ? files[1] : files[0];
  EXPECT_THAT(aside.filename().string(), MatchesRegex(R"(store\.sqlite3\.damaged-[0-9]{8}T[0-9]{6}Z)"));
  EXPECT_THAT(errors[0], HasSubstr(aside.string()));
  EXPECT_EQ(ReadBytes(aside), badBytes);

  EXPECT_EQ(store->Load("favourites"), std::nullopt);
  ASSERT_TRUE(store->Save("favourites", "[]"));
  // Closed before it is opened again, and the log cleared, so that an error logged below could
  // only mean that the fresh file was found damaged too.
  store.reset();
  log.Clear();
  auto reopened = SqliteStore::Open(temp.Path());
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->Load("favourites"), "[]");
  EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(SqliteStore, DamagedFileTest,
                         ::testing::Values(Damage{"Garbage",
                                                  [](const std::filesystem::path& file) {
                                                    WriteBytes(file,
                                                               std::string(4096, '\x5a') + "this was never a database");
                                                  }},
                                           Damage{"ScribbledPages",
                                                  [](const std::filesystem::path& file) {
                                                    {
                                                      // The inner scope closes the store, so that its
                                                      // pages are in the file before they are overwritten.
                                                      auto store = SqliteStore::Open(file.parent_path());
                                                      ASSERT_TRUE(store);
                                                      // A value of 20000 bytes makes the file longer than
                                                      // the damaged stretch, which runs from byte 4096 to
                                                      // 10095.
                                                      ASSERT_TRUE(store->Save("favourites", std::string(20000, 'x')));
                                                    }
                                                    // The header and the schema page stay valid; the pages of the
                                                    // entries do not.
                                                    WriteBytes(file, std::string(6000, '\xff'), 4096);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SqliteStoreTest, OpenGivesNoneWhenTheFolderCannotBeMade) {
  // A plain file stands where a parent folder is needed, so the folder below it cannot be made.
  WriteBytes(temp.Path() / "occupied", "a file where the folder should go");
  EXPECT_FALSE(SqliteStore::Open(temp.Path() / "occupied" / "store"));
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
