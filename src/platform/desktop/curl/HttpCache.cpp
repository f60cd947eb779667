#include "platform/desktop/curl/HttpCache.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/desktop/AtomicFile.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

// 2: the body's length and checksum follow the status line. 3: the checksum is BodySum's.
constexpr std::string_view kMagic = "pelmora-http-cache 3";
constexpr std::string_view kSuffix = ".entry";

std::string KeyOf(std::string_view method, std::string_view url) {
  return std::string(method) + " " + std::string(url);
}

// The key itself is kept in the file and compared on reading, so two keys of one name never mix.
std::string FileNameOf(const std::string& key) { return Fnv1aHex(key) + std::string(kSuffix); }

// An entry is a regular file of ours: a FIFO at its name would stall a read, and another
// user's file could say anything.
bool IsOwnEntry(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_uid == ::geteuid(); }

// Whoever can write to the folder can plant entries: one of ours is made private again, another
// user's is not used at all.
bool UsableFolder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  if (info.st_uid == ::geteuid() && ::chmod(folder.c_str(), 0700) == 0) return true;
  Log::Warning("The cache folder " + folder.string() +
               " can be written by other users and is not ours to close; nothing is cached.");
  return false;
}

// A temporary entry left by a writer that died (killed mid-write): its pid, which the temporary
// name holds, no longer runs, or it has not been written to for a minute.
bool StaleTemporary(const std::string& name, const struct stat& info) {
  const std::size_t at = name.find(std::string(kSuffix) + ".tmp");
  if (at == std::string::npos) return false;
  const char* digits = name.data() + at + kSuffix.size() + 4;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), pid);
  const bool gone = ec != std::errc() || pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
  return gone || info.st_mtime < ::time(nullptr) - 60;
}

bool SafeLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// FNV-1a's step on eight bytes at a time in four lanes of its own, so the multiplications do
// not wait on each other: a picture's body is summed at several bytes a cycle (FNV-1a a byte at
// a time took 8 ms for 5.7 MB, on the way to every picture kept and every one opened). A cut or
// a changed byte is all it has to catch: each step is one-to-one, so a changed word changes its
// lane's value for good.
class BodySum {
 public:
  void Add(std::string_view bytes) {
    while (!bytes.empty()) {
      if (pending_ == 0 && bytes.size() >= kBlock) {
        const std::size_t whole = bytes.size() / kBlock * kBlock;
        Blocks(reinterpret_cast<const unsigned char*>(bytes.data()), whole);
        bytes.remove_prefix(whole);
        continue;
      }
      const std::size_t n = std::min(kBlock - pending_, bytes.size());
      std::memcpy(block_ + pending_, bytes.data(), n);
      pending_ += n;
      bytes.remove_prefix(n);
      if (pending_ == kBlock) {
        Blocks(block_, kBlock);
        pending_ = 0;
      }
    }
  }

  std::uint64_t Value() const {
    std::uint64_t sum = length_ + pending_;
    for (const std::uint64_t lane : lanes_) sum = (sum ^ lane) * kPrime;
    for (std::size_t i = 0; i < pending_; ++i) sum = (sum ^ block_[i]) * kPrime;
    return sum;
  }

 private:
  static constexpr std::size_t kBlock = 32;
  static constexpr std::uint64_t kPrime = 1099511628211ull;

  void Blocks(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kBlock)
      for (int lane = 0; lane < 4; ++lane) {
        std::uint64_t word;
        std::memcpy(&word, data + at + lane * 8, 8);
        lanes_[lane] = (lanes_[lane] ^ word) * kPrime;
      }
    length_ += size;
  }

  std::uint64_t lanes_[4] = {14695981039346656037ull, 1, 2, 3};
  std::uint64_t length_ = 0;
  unsigned char block_[kBlock] = {};
  std::size_t pending_ = 0;
};

std::uint64_t ChecksumOf(std::string_view body) {
  BodySum sum;
  sum.Add(body);
  return sum.Value();
}

// The entry's file up to its body: magic, key, status, the body's length and checksum, headers
// and a blank line. The checksum is written in full width, so the head's length does not hang on it.
std::string SerializeHead(const std::string& key, const CachedAnswer& answer, std::size_t bodyBytes,
                          std::uint64_t checksum) {
  char sum[17];
  std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(checksum));
  std::string out;
  out.append(kMagic).append("\n").append(key).append("\n");
  out.append(std::to_string(answer.responseCode)).append("\n").append(answer.statusLine).append("\n");
  out.append(std::to_string(bodyBytes)).append(" ").append(sum).append("\n");
  for (const auto& [name, value] : answer.headers)
    if (SafeLine(name) && SafeLine(value)) out.append(name).append(": ").append(value).append("\n");
  out.append("\n");
  return out;
}

struct ParsedHead {
  CachedAnswer answer;
  std::size_t bodyAt = 0;  // where the body starts
  std::uintmax_t bodyBytes = 0;
  std::uint64_t checksum = 0;
};

// None when `text` holds no whole head for `key`.
std::optional<ParsedHead> ParseHead(std::string_view text, const std::string& key) {
  std::size_t at = 0;
  auto line = [&]() -> std::optional<std::string> {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string taken(text.substr(at, end - at));
    at = end + 1;
    return taken;
  };
  const auto magic = line(), storedKey = line(), code = line(), status = line(), body = line();
  if (!body || *magic != kMagic || *storedKey != key) return std::nullopt;
  ParsedHead parsed;
  CachedAnswer& answer = parsed.answer;
  const auto [end, ec] = std::from_chars(code->data(), code->data() + code->size(), answer.responseCode);
  // Only what Store writes is read back: a 200 with lines free of carriage returns.
  if (ec != std::errc() || end != code->data() + code->size() || answer.responseCode != 200 || !SafeLine(*status))
    return std::nullopt;
  answer.statusLine = *status;
  const char* const bodyEnd = body->data() + body->size();
  const auto [lengthEnd, lengthEc] = std::from_chars(body->data(), bodyEnd, parsed.bodyBytes);
  if (lengthEc != std::errc() || lengthEnd == bodyEnd || *lengthEnd != ' ') return std::nullopt;
  const auto [sumEnd, sumEc] = std::from_chars(lengthEnd + 1, bodyEnd, parsed.checksum, 16);
  if (sumEc != std::errc() || sumEnd != bodyEnd) return std::nullopt;
  for (;;) {
    const auto header = line();
    if (!header) return std::nullopt;
    if (header->empty()) break;
    const std::size_t colon = header->find(": ");
    if (colon == std::string::npos || !SafeLine(*header)) return std::nullopt;
    answer.headers.emplace_back(header->substr(0, colon), header->substr(colon + 2));
  }
  parsed.bodyAt = at;
  return parsed;
}

}  // namespace

StoredAnswer::StoredAnswer(StoredAnswer&& other) noexcept { *this = std::move(other); }

StoredAnswer& StoredAnswer::operator=(StoredAnswer&& other) noexcept {
  if (this == &other) return *this;
  if (fd_ >= 0) ::close(fd_);
  head = std::move(other.head);
  fd_ = std::exchange(other.fd_, -1);
  offset_ = other.offset_;
  size_ = other.size_;
  memory_ = std::move(other.memory_);
  return *this;
}

StoredAnswer::~StoredAnswer() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> StoredAnswer::Body() const {
  if (memory_) return *memory_;
  if (fd_ < 0) return std::nullopt;
  std::string body(size_, '\0');
  std::size_t done = 0;
  while (done < body.size()) {
    const ssize_t n = ::pread(fd_, body.data() + done, body.size() - done, static_cast<off_t>(offset_ + done));
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return body;
}

StoredBody::~StoredBody() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(begin_), mapped_);
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<const StoredBody> StoredAnswer::MapBody() const {
  std::unique_ptr<StoredBody> body(new StoredBody());
  if (memory_) {
    body->memory_ = memory_;
    body->begin_ = reinterpret_cast<const std::uint8_t*>(memory_->data());
    body->size_ = memory_->size();
    return body;
  }
  if (fd_ < 0) return nullptr;
  body->fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (body->fd_ < 0) return nullptr;
  body->offset_ = offset_;
  body->size_ = static_cast<std::size_t>(size_);
  const std::size_t length = static_cast<std::size_t>(offset_ + size_);
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, body->fd_, 0);
  if (mapped == MAP_FAILED) return nullptr;
  body->begin_ = static_cast<const std::uint8_t*>(mapped);
  body->mapped_ = length;
  return body;
}

std::optional<std::uint64_t> StoredAnswer::BodyChecksum() const {
  BodySum sum;
  char chunk[65536];
  for (std::uintmax_t done = 0; done < size_;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof chunk, size_ - done));
    const ssize_t n = ::pread(fd_, chunk, want, static_cast<off_t>(offset_ + done));
    if (n <= 0) return std::nullopt;
    sum.Add({chunk, static_cast<std::size_t>(n)});
    done += static_cast<std::size_t>(n);
  }
  return sum.Value();
}

HttpCache::HttpCache(HttpCacheOptions options) : options_(std::move(options)), usable_(UsableFolder(options_.folder)) {
  if (!usable_) return;
  // A folder of many entries takes a while to list: the first job, so no start waits for it,
  // and every write or use after it finds the index whole.
  Enqueue([this] { Scan(); });
}

HttpCache::~HttpCache() { Flush(); }

std::optional<StoredAnswer> HttpCache::Open(std::string_view method, std::string_view url) {
  const std::string key = KeyOf(method, url);
  const std::string name = FileNameOf(key);
  if (!usable_) return std::nullopt;
  const auto now = std::filesystem::file_time_type::clock::now();
  StoredAnswer answer;
  {
    std::lock_guard lock(mutex_);
    if (auto it = pending_.find(name); it != pending_.end()) {
      answer.head = it->second->head;
      answer.memory_ = it->second->body;
    }
  }
  if (!answer.memory_) {
    const auto path = PathOf(name);
    answer.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat info {};
    if (answer.fd_ < 0) {
      if (errno == ELOOP && ::lstat(path.c_str(), &info) == 0) DropIfOurs(name, info);  // a link
      return std::nullopt;
    }
    if (::fstat(answer.fd_, &info) != 0) return std::nullopt;
    if (!IsOwnEntry(info)) {
      DropIfOurs(name, info);
      return std::nullopt;
    }
    // The head is a few hundred bytes: read until it is whole, never the body.
    std::string text;
    std::optional<ParsedHead> head;
    while (!head && text.size() < static_cast<std::size_t>(info.st_size)) {
      char chunk[16384];
      const ssize_t n = ::pread(answer.fd_, chunk, sizeof chunk, static_cast<off_t>(text.size()));
      if (n <= 0) return std::nullopt;
      text.append(chunk, static_cast<std::size_t>(n));
      head = ParseHead(text, key);
    }
    if (!head) return std::nullopt;
    answer.head = std::move(head->answer);
    answer.offset_ = head->bodyAt;
    answer.size_ = static_cast<std::uintmax_t>(info.st_size) - head->bodyAt;
    // Checked before the server is asked about it: a damaged body it calls current would
    // otherwise be served for good. The file is never changed in place, only replaced, so the
    // body read later is the one checked here.
    if (answer.size_ != head->bodyBytes || answer.BodyChecksum() != head->checksum) {
      DropIfOurs(name, info);
      return std::nullopt;
    }
  }
  // After the write of an answer still in memory, which the queue's order keeps.
  Enqueue([this, name, now] { Touch(name, now); });
  return answer;
}

std::optional<CachedAnswer> HttpCache::Find(std::string_view method, std::string_view url) {
  auto stored = Open(method, url);
  if (!stored) return std::nullopt;
  auto body = stored->Body();
  if (!body) return std::nullopt;
  stored->head.body = std::move(*body);
  return std::move(stored->head);
}

void HttpCache::Store(std::string_view method, std::string_view url, CachedAnswer answer) {
  auto body = std::make_shared<const std::string>(std::move(answer.body));
  answer.body.clear();
  Store(method, url, answer, std::move(body));
}

void HttpCache::Store(std::string_view method, std::string_view url, const CachedAnswer& head,
                      std::shared_ptr<const std::string> body) {
  if (!usable_ || head.responseCode != 200 || !SafeLine(head.statusLine) || !body) return;
  if (const auto control = FindHeader(head.headers, "Cache-Control");
      control && ToLowerAscii(*control).find("no-store") != std::string::npos)
    return;
  const std::string key = KeyOf(method, url);
  // The checksum is reckoned on the writer thread; its width does not change the size.
  const std::size_t bytes = SerializeHead(key, head, body->size(), 0).size() + body->size();
  if (bytes > options_.maxBytes) return;
  auto pending = std::make_shared<Pending>(Pending{head, key, std::move(body)});
  pending->head.body.clear();

  const std::string name = FileNameOf(key);
  {
    std::lock_guard lock(mutex_);
    pending_[name] = pending;
  }
  const auto now = std::filesystem::file_time_type::clock::now();
  Enqueue([this, name, pending, now] { Write(name, pending, now); });
}

void HttpCache::DropIfOurs(const std::string& name, const struct stat& seen) {
  // Only the file that was looked at: another run may have put an entry in its place meanwhile.
  struct stat now {};
  const auto path = PathOf(name);
  if (::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino &&
      now.st_uid == ::geteuid())
    ::unlink(path.c_str());
  Enqueue([this, name] { Forget(name); });
}

void HttpCache::Flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queued_ == 0; });
}

std::uintmax_t HttpCache::TotalBytes() {
  Flush();
  std::lock_guard lock(mutex_);
  return total_;
}

void HttpCache::Enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    ++queued_;
  }
  writer_.Post([this, job = std::move(job)] {
    job();
    std::lock_guard lock(mutex_);
    if (--queued_ == 0) idle_.notify_all();
  });
}

// The jobs below run on the writer thread, in the order they were queued.

void HttpCache::Scan() {
  std::map<std::string, Entry> found;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(options_.folder, ec)) {
    const std::string name = file.path().filename().string();
    struct stat info {};
    if (::lstat(file.path().c_str(), &info) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && StaleTemporary(name, info)) {
      // Counted in the bound when it cannot go, so Evict tries again before anything else.
      if (!std::filesystem::remove(file.path(), ec)) {
        total += static_cast<std::uintmax_t>(info.st_size);
        found[name] = Entry{static_cast<std::uintmax_t>(info.st_size), std::filesystem::file_time_type::min()};
      }
      continue;
    }
    if (!name.ends_with(kSuffix)) continue;
    if (!IsOwnEntry(info)) {
      if (info.st_uid == ::geteuid()) std::filesystem::remove(file.path(), ec);
      continue;
    }
    Entry entry{static_cast<std::uintmax_t>(info.st_size), file.last_write_time(ec)};
    if (ec) continue;
    total += entry.bytes;
    found[name] = entry;
  }
  std::lock_guard lock(mutex_);
  entries_ = std::move(found);
  total_ = total;
  Evict();
}

void HttpCache::Touch(const std::string& name, std::filesystem::file_time_type now) {
  std::error_code ec;
  std::filesystem::last_write_time(PathOf(name), now, ec);
  if (ec) return;  // gone meanwhile
  std::lock_guard lock(mutex_);
  auto& entry = entries_[name];  // another run may have written it
  if (entry.bytes == 0) {
    entry.bytes = std::filesystem::file_size(PathOf(name), ec);
    if (ec) entry.bytes = 0;
    total_ += entry.bytes;
  }
  entry.lastUse = now;
}

void HttpCache::Forget(const std::string& name) {
  struct stat info {};
  if (::lstat(PathOf(name).c_str(), &info) == 0) return;  // written again since
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(name); it != entries_.end()) {
    total_ -= it->second.bytes;
    entries_.erase(it);
  }
}

void HttpCache::Write(const std::string& name, const std::shared_ptr<Pending>& pending,
                      std::filesystem::file_time_type storedAt) {
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(name);
    if (it == pending_.end() || it->second != pending) return;  // stored again since: that one is written
  }
  // Made on the first answer kept, so a run that fetches nothing leaves nothing behind.
  std::error_code ec;
  if (std::filesystem::create_directories(options_.folder, ec))
    std::filesystem::permissions(options_.folder, std::filesystem::perms::owner_all, ec);
  const std::string headText =
      SerializeHead(pending->key, pending->head, pending->body->size(), ChecksumOf(*pending->body));
  const bool kept = WriteFileAtomically(PathOf(name), {headText, *pending->body}, {.ownerOnly = true}).has_value();
  // Set, not left to the file system: its own stamps come from a coarser clock than the ones
  // Touch sets, and the order of use must hold between the two.
  if (kept) std::filesystem::last_write_time(PathOf(name), storedAt, ec);

  std::lock_guard lock(mutex_);
  if (auto it = pending_.find(name); it != pending_.end() && it->second == pending) pending_.erase(it);
  if (!kept) return;
  if (auto it = entries_.find(name); it != entries_.end()) total_ -= it->second.bytes;
  const std::uintmax_t bytes = headText.size() + pending->body->size();
  entries_[name] = Entry{bytes, storedAt};
  total_ += bytes;
  Evict();
}

HeaderList HttpCache::ConditionalHeaders(const CachedAnswer& answer) {
  HeaderList headers;
  if (auto tag = FindHeader(answer.headers, "ETag")) headers.emplace_back("If-None-Match", *tag);
  if (auto modified = FindHeader(answer.headers, "Last-Modified")) headers.emplace_back("If-Modified-Since", *modified);
  return headers;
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
