#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/DataFolders.h"
#include "platform/services/KeyValueStore.h"

struct sqlite3;

namespace Pelmora::Platform::Desktop {

// The save system on one SQLite file: a table from key to JSON text. Every write is one
// transaction, so a crash leaves either the old entry or the new one, never a mix. Used from
// the main thread only.
class SqliteStore final : public KeyValueStore {
 public:
  static constexpr const char* kFileName = "store.sqlite3";

  // Opens `folder`/store.sqlite3, creating the folder and the file as needed. A file that is
  // not a sound database is never written over: it is renamed aside (logged at error level)
  // and a fresh one is started. Gives none, logged at error level, when the folder or the file
  // cannot be used at all (no permission, locked by another process).
  static std::unique_ptr<SqliteStore> Open(const std::filesystem::path& folder = DefaultDataFolder());
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  // None when nothing is stored under `key` (or it cannot be read, logged at error level).
  std::optional<std::string> Load(const std::string& key) override;
  // Stores `json` under `key`, replacing what was there; false (logged) when it failed, and
  // then the old entry is untouched.
  Result<void> Save(const std::string& key, const std::string& json) override;
  // Renames the entry to "<key>.unreadable-<UTC time>", with "-2", "-3"... added when that
  // key is taken, and logs at error level under which key it was kept. None when there is no
  // such entry or the rename failed.
  std::optional<std::string> KeepAside(const std::string& key) override;

  const std::filesystem::path& File() const { return file_; }

 private:
  SqliteStore(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  // Whether an entry is stored under `key`; an error when it cannot be read.
  Result<bool> Exists(const std::string& key);
  bool Execute(const char* sql);
  // Logs what failed with SQLite's reason, and gives that line.
  std::string LogFailure(const std::string& what);

  sqlite3* db_;
  std::filesystem::path file_;
};

}  // namespace Pelmora::Platform::Desktop
