/*
 * Keeps text entries in one table of an SQLite file, and sets a damaged file or an unreadable
 * entry aside instead of overwriting it. Open tries the file, which includes a check of its
 * content, and on damage moves it away and tries once more. Load reads with a single statement,
 * while Save and KeepAside each work between BEGIN IMMEDIATE and COMMIT, with ROLLBACK on failure.
 * The instance owns the connection until its destructor closes it.
 */
#include "platform/desktop/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <system_error>

#include "platform/core/Log.h"
#include "platform/text/Timestamp.h"

namespace Pelmora::Platform::Desktop {
namespace {

// One prepared statement; parameters are only ever bound, never pasted into the SQL.
class Statement {
 public:
  // A failed prepare leaves the statement null: Bind then gives false, Step gives SQLITE_ERROR,
  // and finalizing null does nothing.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT has SQLite take its own copy, so the text need not outlive the call.
    return ok_ &&
           sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return ok_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::string Text(int column) const {
    // The text is fetched before its byte count, since fetching may convert the value and change
    // its length.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
};

// Why the file does not open as a store.
struct OpenFailure {
  bool damaged = false;  // the file is there but is no sound database
  std::string why;
};

bool IsDamage(int code) {
  // The low byte of an extended code is its primary code: SQLITE_CORRUPT_VTAB, 267, becomes 11,
  // SQLITE_CORRUPT.
  code &= 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Whether the file reads as a sound database, else what is wrong with it, damage told apart
// from a lock or a failing disk. Opening reads nothing; this reads every page, so a damaged
// file shows here and not in the middle of a later save.
Result<void, OpenFailure> CheckIntegrity(sqlite3* db) {
  Statement check(db, "PRAGMA quick_check");
  // No row means the check itself could not run, so the error code decides: a busy file is not
  // damage and must not be moved aside.
  if (check.Step() != SQLITE_ROW) return Unexpected(OpenFailure{IsDamage(sqlite3_errcode(db)), sqlite3_errmsg(db)});
  std::string verdict = check.Text(0);
  if (verdict == "ok") return {};
  // The check ran and its first row describes a fault, which is damage whatever the error code
  // says.
  return Unexpected(OpenFailure{true, std::move(verdict)});
}

Result<sqlite3*, OpenFailure> TryOpen(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  OpenFailure failure;
  if (rc == SQLITE_OK) {
    // Another connection's lock is waited out for up to two seconds before a call gives
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 2000);
    if (auto sound = CheckIntegrity(db); !sound) {
      failure = std::move(sound).error();
    } else if (sqlite3_exec(db,
                            "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
                            nullptr, nullptr, nullptr) != SQLITE_OK) {
      failure = {IsDamage(sqlite3_errcode(db)), sqlite3_errmsg(db)};
    } else {
      return db;
    }
  } else {
    // Without a handle, as when memory runs out, the text has to come from the code alone.
    failure = {IsDamage(rc), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
  }
  // A failed open can still leave a handle to close; its error text is already copied into the
  // failure.
  sqlite3_close_v2(db);
  return Unexpected(std::move(failure));
}

std::filesystem::path FreePath(const std::filesystem::path& base) {
  std::filesystem::path candidate = base;
  // With the base name taken, "-2" is tried, then "-3", each added to the base and not to the last
  // candidate.
  for (int n = 2; std::filesystem::exists(candidate); ++n) candidate = base.string() + "-" + std::to_string(n);
  return candidate;
}

// Moves a damaged file, with the journal that belongs to it, out of the way; gives where it went.
Result<std::filesystem::path> MoveAside(const std::filesystem::path& file) {
  const std::filesystem::path aside = FreePath(file.string() + ".damaged-" + CompactUtcTimestamp());
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) return Unexpected(ec.message());
  // A journal left beside the old file would otherwise be played back into the fresh one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::filesystem::path side = file.string() + suffix;
    if (std::filesystem::exists(side, ec)) std::filesystem::rename(side, aside.string() + suffix, ec);
  }
  return aside;
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    Log::Error("Cannot create the save folder " + folder.string() + ": " + ec.message());
    return nullptr;
  }
  const std::filesystem::path file = folder / kFileName;
  auto opened = TryOpen(file);
  // Only damage leads to a move; a lock or a missing permission leaves the file where it is and
  // ends in the error below.
  if (!opened && opened.error().damaged) {
    const auto aside = MoveAside(file);
    if (!aside) {
      Log::Error("The save file " + file.string() + " is damaged (" + opened.error().why +
                 ") and could not be moved aside: " + aside.error());
      return nullptr;
    }
    Log::Error("The save file " + file.string() + " is damaged (" + opened.error().why + "); kept it aside as " +
               aside->string() + " and started a fresh one.");
    // Tried once more only; a second failure, damage included, falls through to the check below.
    opened = TryOpen(file);
  }
  if (!opened) {
    Log::Error("Cannot open the save file " + file.string() + ": " + opened.error().why);
    return nullptr;
  }
  return std::unique_ptr<SqliteStore>(new SqliteStore(*opened, file));
}

SqliteStore::~SqliteStore() { sqlite3_close_v2(db_); }

std::string SqliteStore::LogFailure(const std::string& what) {
  std::string line = what + " in " + file_.string() + ": " + sqlite3_errmsg(db_);
  Log::Error(line);
  return line;
}

bool SqliteStore::Execute(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<std::string> SqliteStore::Load(const std::string& key) {
  Statement select(db_, "SELECT value FROM entries WHERE key = ?1");
  select.Bind(1, key);
  const int rc = select.Step();
  if (rc == SQLITE_ROW) return select.Text(0);
  // SQLITE_DONE is the plain case of no such entry and is not logged; a failed prepare or read is.
  if (rc != SQLITE_DONE) LogFailure("Cannot read the entry \"" + key + "\"");
  return std::nullopt;
}

Result<void> SqliteStore::Save(const std::string& key, const std::string& json) {
  // IMMEDIATE takes the write lock at once, so a competing writer shows here, before anything is
  // changed.
  if (!Execute("BEGIN IMMEDIATE")) return Unexpected(LogFailure("Cannot save the entry \"" + key + "\""));
  Statement upsert(db_,
                   "INSERT INTO entries (key, value) VALUES (?1, ?2) "
                   "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  const bool written = upsert.Bind(1, key) && upsert.Bind(2, json) && upsert.Step() == SQLITE_DONE;
  if (written && Execute("COMMIT")) return {};
  // Built before the rollback, which would replace the connection's last error with its own
  // result.
  std::string failure = LogFailure("Cannot save the entry \"" + key + "\"");
  Execute("ROLLBACK");
  return Unexpected(std::move(failure));
}

Result<bool> SqliteStore::Exists(const std::string& key) {
  Statement select(db_, "SELECT 1 FROM entries WHERE key = ?1");
  select.Bind(1, key);
  const int rc = select.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Unexpected(std::string(sqlite3_errmsg(db_)));
  return rc == SQLITE_ROW;
}

std::optional<std::string> SqliteStore::KeepAside(const std::string& key) {
  // Holding the write lock from here keeps other connections from taking the free key between the
  // lookup and the rename.
  if (!Execute("BEGIN IMMEDIATE")) {
    LogFailure("Cannot keep the entry \"" + key + "\" aside");
    return std::nullopt;
  }
  const Result<bool> there = Exists(key);
  // Kept apart from an absent entry, which commits an empty transaction and gives none without a
  // log line.
  bool failed = !there;
  std::optional<std::string> asideKey;
  if (there && *there) {
    // Taken keys get a counter, so two entries kept aside within one second both survive.
    const std::string base = key + ".unreadable-" + CompactUtcTimestamp();
    std::string candidate = base;
    Result<bool> taken = Exists(candidate);
    // A failed lookup ends the loop as well; the test of taken before the rename then turns it
    // into a failure.
    for (int n = 2; taken && *taken; ++n) {
      candidate = base + "-" + std::to_string(n);
      taken = Exists(candidate);
    }
    // Only the key column changes, so the stored text stays exactly as it was for a later look.
    Statement rename(db_, "UPDATE entries SET key = ?2 WHERE key = ?1");
    if (taken && rename.Bind(1, key) && rename.Bind(2, candidate) && rename.Step() == SQLITE_DONE)
      asideKey = candidate;
    else
      failed = true;
  }
  // COMMIT is not attempted once a step has failed; a commit that fails is rolled back the same
  // way.
  if (failed || !Execute("COMMIT")) {
    LogFailure("Cannot keep the entry \"" + key + "\" aside");
    Execute("ROLLBACK");
    return std::nullopt;
  }
  // Told only after the commit, when the new key really holds the entry.
  if (asideKey) Log::Error("Kept the unreadable entry \"" + key + "\" aside under the key \"" + *asideKey + "\".");
  return asideKey;
}

}  // namespace Pelmora::Platform::Desktop
