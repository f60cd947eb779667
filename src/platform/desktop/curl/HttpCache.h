#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/desktop/JobThread.h"
#include "platform/services/Http.h"

namespace Pelmora::Platform::Desktop {

struct HttpCacheOptions {
  std::filesystem::path folder;
  // Entries beyond this many bytes together are dropped, the least recently used first.
  std::uintmax_t maxBytes = 256u << 20;
};

// A successful answer as it came: status, response headers and the body's bytes.
struct CachedAnswer {
  long responseCode = 200;
  std::string statusLine;
  HeaderList headers;
  std::string body;
};

// A stored body where it lies, read without a copy: its entry's file mapped read-only (the file
// open beside it, for whoever maps it on its own), or the bytes in memory of an entry not yet
// written. The file is never changed in place, only replaced, so the bytes stay as they were.
class StoredBody {
 public:
  StoredBody(const StoredBody&) = delete;
  StoredBody& operator=(const StoredBody&) = delete;
  ~StoredBody();

  std::span<const std::uint8_t> Bytes() const { return {begin_ + offset_, size_}; }
  // The entry's file, which holds Bytes() from Offset() on; -1 for bytes in memory.
  int Fd() const { return fd_; }
  std::uint64_t Offset() const { return offset_; }

 private:
  friend class StoredAnswer;
  StoredBody() = default;
  int fd_ = -1;
  const std::uint8_t* begin_ = nullptr;  // the mapping of the file from its start, or the memory
  std::size_t mapped_ = 0;
  std::uint64_t offset_ = 0;
  std::size_t size_ = 0;
  std::shared_ptr<const std::string> memory_;
};

// A stored answer's status and headers (`head`, with an empty body), its body checked against
// its stored length and checksum when found but kept only when asked for: a request that the
// server answers afresh never holds it. The body comes from the entry as it was when the answer
// was found, even if another run replaces the entry meanwhile.
class StoredAnswer {
 public:
  StoredAnswer() = default;
  StoredAnswer(StoredAnswer&& other) noexcept;
  StoredAnswer& operator=(StoredAnswer&& other) noexcept;
  ~StoredAnswer();

  CachedAnswer head;
  // The body's bytes; none when the entry's file can no longer be read whole.
  std::optional<std::string> Body() const;
  // The body as it lies; none when the entry's file cannot be mapped.
  std::unique_ptr<const StoredBody> MapBody() const;

 private:
  friend class HttpCache;
  std::optional<std::uint64_t> BodyChecksum() const;  // of the body in the file
  int fd_ = -1;                                       // the entry's file, with the body from `offset_` to its end
  std::uintmax_t offset_ = 0, size_ = 0;
  std::shared_ptr<const std::string> memory_;  // the body of an entry not yet on disk
};

// A private disk cache of successful answers, one file per method and address. Only response
// headers are kept, never a request header, so the authorization value reaches neither the key
// nor the disk. The folder and its files are readable by their owner only. Entries are written
// whole to a temporary file and renamed, so another process never reads half an entry, and
// the time of last use is the file's modification time, so the order survives a restart. An
// entry that is not a regular file of ours is never read; a folder that others can write to is
// made private when ours and refused (nothing cached, one warning) when not.
//
// Answers are written on a thread of the cache's own, so whoever stores one does not wait for
// the disk; until it is written, the answer is served from memory. The folder's index (sizes
// and times of use, for the bound) is read and kept on that thread too, so a start does not
// wait for a large folder to be listed. Destroying the cache waits for what is still to be
// written.
class HttpCache {
 public:
  // Reads what the folder holds (on the writer thread); the folder is made when the first
  // answer is written.
  explicit HttpCache(HttpCacheOptions options);
  ~HttpCache();
  HttpCache(const HttpCache&) = delete;
  HttpCache& operator=(const HttpCache&) = delete;

  // The stored answer, marked as just used; none when there is none, it cannot be read, or its
  // body is not the one written (then the entry is dropped).
  std::optional<StoredAnswer> Open(std::string_view method, std::string_view url);
  // Open with the body read.
  std::optional<CachedAnswer> Find(std::string_view method, std::string_view url);
  // Keeps the answer (`head`'s body is not used; `body` is shared, not copied) when HTTP lets
  // a private cache keep it (status 200, no "no-store"); once it is written, the least
  // recently used entries are dropped until the total fits.
  void Store(std::string_view method, std::string_view url, const CachedAnswer& head,
             std::shared_ptr<const std::string> body);
  void Store(std::string_view method, std::string_view url, CachedAnswer answer);
  // Waits until everything asked of the cache so far is done: every answer kept is on disk
  // and the bound holds.
  void Flush();

  // The headers that ask the server whether a stored answer is still current.
  static HeaderList ConditionalHeaders(const CachedAnswer& answer);

  // After a Flush.
  std::uintmax_t TotalBytes();

 private:
  struct Entry {
    std::uintmax_t bytes = 0;
    std::filesystem::file_time_type lastUse;
  };
  // An answer kept but not yet on disk.
  struct Pending {
    CachedAnswer head;
    std::string key;
    std::shared_ptr<const std::string> body;
  };
  std::filesystem::path PathOf(const std::string& name) const { return options_.folder / name; }
  void Enqueue(std::function<void()> job);
  // Removes the file at the entry's name if it is still the one `seen` describes and ours, and
  // takes it out of the index.
  void DropIfOurs(const std::string& name, const struct stat& seen);
  // On the writer thread:
  void Scan();
  void Touch(const std::string& name, std::filesystem::file_time_type now);
  void Forget(const std::string& name);  // the entry's file is gone
  void Write(const std::string& name, const std::shared_ptr<Pending>& pending,
             std::filesystem::file_time_type storedAt);
  void Evict();

  const HttpCacheOptions options_;
  const bool usable_;  // false for a folder others may write to that we cannot make private
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t queued_ = 0;                                   // jobs not yet done
  std::map<std::string, Entry> entries_;                     // by file name
  std::map<std::string, std::shared_ptr<Pending>> pending_;  // by file name
  std::uintmax_t total_ = 0;
  JobThread writer_;  // last: joined first
};

}  // namespace Pelmora::Platform::Desktop
