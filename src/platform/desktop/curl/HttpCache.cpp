#include "platform/desktop/curl/HttpCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

constexpr std::string_view kMagic = "pelmora-http-cache 1";
constexpr std::string_view kSuffix = ".entry";

std::string KeyOf(std::string_view method, std::string_view url) {
  return std::string(method) + " " + std::string(url);
}

// The key itself is kept in the file and compared on reading, so two keys of one name never mix.
std::string FileNameOf(const std::string& key) { return Fnv1aHex(key) + std::string(kSuffix); }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::optional<std::string> HeaderOf(const HeaderList& headers, std::string_view name) {
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : headers)
    if (Lower(key) == wanted) return value;
  return std::nullopt;
}

bool SafeLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

std::string Serialize(const std::string& key, const CachedAnswer& answer) {
  std::string out;
  out.append(kMagic).append("\n").append(key).append("\n");
  out.append(std::to_string(answer.responseCode)).append("\n").append(answer.statusLine).append("\n");
  for (const auto& [name, value] : answer.headers)
    if (SafeLine(name) && SafeLine(value)) out.append(name).append(": ").append(value).append("\n");
  out.append("\n");
  out.append(answer.body);
  return out;
}

std::optional<CachedAnswer> Parse(const std::string& text, const std::string& key) {
  std::size_t at = 0;
  auto line = [&]() -> std::optional<std::string> {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    std::string taken = text.substr(at, end - at);
    at = end + 1;
    return taken;
  };
  const auto magic = line(), storedKey = line(), code = line(), status = line();
  if (!status || *magic != kMagic || *storedKey != key) return std::nullopt;
  CachedAnswer answer;
  const auto [end, ec] = std::from_chars(code->data(), code->data() + code->size(), answer.responseCode);
  if (ec != std::errc() || end != code->data() + code->size()) return std::nullopt;
  answer.statusLine = *status;
  for (;;) {
    const auto header = line();
    if (!header) return std::nullopt;
    if (header->empty()) break;
    const std::size_t colon = header->find(": ");
    if (colon == std::string::npos) return std::nullopt;
    answer.headers.emplace_back(header->substr(0, colon), header->substr(colon + 2));
  }
  answer.body = text.substr(at);
  return answer;
}

// Written with the owner's permissions only, whatever the process's umask says.
bool WritePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

HttpCache::HttpCache(HttpCacheOptions options) : options_(std::move(options)) {
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(options_.folder, ec)) {
    const std::string name = file.path().filename().string();
    if (!name.ends_with(kSuffix) || !file.is_regular_file(ec)) continue;
    Entry entry{file.file_size(ec), file.last_write_time(ec)};
    if (ec) continue;
    total_ += entry.bytes;
    entries_[name] = entry;
  }
  std::lock_guard lock(mutex_);
  Evict();
}

std::optional<CachedAnswer> HttpCache::Find(std::string_view method, std::string_view url) {
  const std::string key = KeyOf(method, url);
  const std::string name = FileNameOf(key);
  std::lock_guard lock(mutex_);
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  auto answer = Parse(text.str(), key);
  if (!answer) return std::nullopt;
  std::error_code ec;
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(PathOf(name), now, ec);
  auto& entry = entries_[name];  // another run may have written it
  if (entry.bytes == 0) {
    entry.bytes = text.str().size();
    total_ += entry.bytes;
  }
  entry.lastUse = now;
  return answer;
}

void HttpCache::Store(std::string_view method, std::string_view url, const CachedAnswer& answer) {
  if (answer.responseCode != 200) return;
  if (const auto control = HeaderOf(answer.headers, "Cache-Control");
      control && Lower(*control).find("no-store") != std::string::npos)
    return;
  const std::string key = KeyOf(method, url);
  const std::string bytes = Serialize(key, answer);
  if (bytes.size() > options_.maxBytes) return;

  const std::string name = FileNameOf(key);
  std::lock_guard lock(mutex_);
  // Made on the first answer kept, so a run that fetches nothing leaves nothing behind.
  std::error_code ec;
  if (std::filesystem::create_directories(options_.folder, ec))
    std::filesystem::permissions(options_.folder, std::filesystem::perms::owner_all, ec);
  const auto temporary = PathOf(name + ".tmp" + std::to_string(::getpid()));
  if (!WritePrivateFile(temporary, bytes)) {
    std::filesystem::remove(temporary, ec);
    return;
  }
  std::filesystem::rename(temporary, PathOf(name), ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return;
  }
  // Set, not left to the file system: its own stamps come from a coarser clock than the ones
  // Find sets, and the order of use must hold between the two.
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(PathOf(name), now, ec);
  if (auto it = entries_.find(name); it != entries_.end()) total_ -= it->second.bytes;
  entries_[name] = Entry{bytes.size(), now};
  total_ += bytes.size();
  Evict();
}

HeaderList HttpCache::ConditionalHeaders(const CachedAnswer& answer) {
  HeaderList headers;
  if (auto tag = HeaderOf(answer.headers, "ETag")) headers.emplace_back("If-None-Match", *tag);
  if (auto modified = HeaderOf(answer.headers, "Last-Modified")) headers.emplace_back("If-Modified-Since", *modified);
  return headers;
}

std::uintmax_t HttpCache::TotalBytes() const {
  std::lock_guard lock(mutex_);
  return total_;
}

void HttpCache::Evict() {
  while (total_ > options_.maxBytes && !entries_.empty()) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    std::error_code ec;
    std::filesystem::remove(PathOf(oldest->first), ec);
    total_ -= oldest->second.bytes;
    entries_.erase(oldest);
  }
}

}  // namespace Pelmora::Platform::Desktop
