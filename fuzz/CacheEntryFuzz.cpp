// A cache entry is a file on the machine's disk, which a crash, a full disk, another version of
// the app or another program may have left in any state: reading it never crashes or hangs, and
// an answer it gives is the one it holds, written back and read again unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzCheck.h"
#include "platform/desktop/curl/HttpCache.h"

using namespace Pelmora::Platform::Desktop;
namespace fs = std::filesystem;

namespace {

constexpr const char* kUrl = "http://127.0.0.1:8080/wp-json/wc/v3/products/812";

struct Folder {
  fs::path path;
  fs::path entry;  // where the cache keeps the answer for kUrl

  Folder() {
    std::string name = (fs::temp_directory_path() / "pelmora-cache-fuzz-XXXXXX").string();
    path = ::mkdtemp(name.data());
    {
      HttpCache cache({path});
      cache.Store("GET", kUrl, CachedAnswer{200, "HTTP/1.1 200 OK", {}, "{}"});
    }
    for (const auto& file : fs::directory_iterator(path)) entry = file.path();
    FUZZ_CHECK(!entry.empty());
  }
  ~Folder() { fs::remove_all(path); }
  void Clear() const {
    for (const auto& file : fs::directory_iterator(path)) fs::remove_all(file.path());
  }
};

bool Same(const CachedAnswer& a, const CachedAnswer& b) {
  return a.responseCode == b.responseCode && a.statusLine == b.statusLine && a.headers == b.headers &&
         a.body == b.body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  folder.Clear();
  std::ofstream(folder.entry, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  fs::permissions(folder.entry, fs::perms::owner_read | fs::perms::owner_write);

  std::optional<CachedAnswer> found;
  {
    HttpCache cache({folder.path});
    found = cache.Find("GET", kUrl);
  }
  if (!found) return 0;
  // What was served, stored again, comes back the same.
  folder.Clear();
  {
    HttpCache cache({folder.path});
    cache.Store("GET", kUrl, *found);
  }
  HttpCache cache({folder.path});
  const auto again = cache.Find("GET", kUrl);
  FUZZ_CHECK(again && Same(*again, *found));
  return 0;
}
