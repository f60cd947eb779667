#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// A private disk cache of successful answers, one file per method and address. Only response
// headers are kept, never a request header, so the authorization value reaches neither the key
// nor the disk. The folder and its files are readable by their owner only. Entries are written
// whole to a temporary file and renamed, so another process never reads half an entry, and
// the time of last use is the file's modification time, so the order survives a restart.
class HttpCache {
 public:
  // Reads what the folder holds; the folder is made when the first answer is kept.
  explicit HttpCache(HttpCacheOptions options);

  // The stored answer, marked as just used; none when there is none or it cannot be read.
  std::optional<CachedAnswer> Find(std::string_view method, std::string_view url);
  // Keeps the answer when HTTP lets a private cache keep it (status 200, no "no-store"), then
  // drops the least recently used entries until the total fits.
  void Store(std::string_view method, std::string_view url, const CachedAnswer& answer);

  // The headers that ask the server whether a stored answer is still current.
  static HeaderList ConditionalHeaders(const CachedAnswer& answer);

  std::uintmax_t TotalBytes() const;

 private:
  struct Entry {
    std::uintmax_t bytes = 0;
    std::filesystem::file_time_type lastUse;
  };
  std::filesystem::path PathOf(const std::string& name) const { return options_.folder / name; }
  void Evict();

  const HttpCacheOptions options_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;  // by file name
  std::uintmax_t total_ = 0;
};

}  // namespace Pelmora::Platform::Desktop
