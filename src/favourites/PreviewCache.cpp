/*
 * Downloads each picture address once for however many rows hold it, and passes the texture to
 * them all. An entry goes from waiting (client set) to downloading (transfer set) to ready
 * (texture set): Acquire makes it, Sweep starts or drops it, and Arrived completes it. Holds refer
 * to the shared state weakly, so a row may outlive the cache. Releasing a hold takes only its
 * holder off; the entry itself stays until the next Sweep.
 */
#include "favourites/PreviewCache.h"

#include <optional>
#include <utility>

#include "platform/core/Log.h"

namespace Pelmora {

struct PreviewCache::Hold::Impl : std::enable_shared_from_this<PreviewCache::Hold::Impl> {
  explicit Impl(int side) : maxSide(side) {}
  struct Entry {
    Platform::HttpClient* http = nullptr;  // until the download starts
    std::optional<double> heldSince;       // the first sweep that saw it waiting
    std::unique_ptr<Platform::HttpTransfer> transfer;
    std::shared_ptr<const Platform::Texture> texture;
    std::vector<std::pair<std::size_t, Shown>> holders;
  };
  int maxSide;
  std::map<std::string, Entry> entries;
  void Begin(const std::string& url, Entry& entry);
  std::size_t lastId = 0;
  std::size_t started = 0;

  void Arrived(const std::string& url, Platform::HttpResponse response) {
    auto it = entries.find(url);
    if (it == entries.end()) return;
    Entry& entry = it->second;
    entry.transfer.reset();
    // A failed entry stays without client, transfer or texture, so the address is not requested
    // again while a row holds it. Once a sweep has dropped it, a later Acquire starts afresh.
    if (response.Failed() || !response.texture) {
      Platform::Log::Error(response.error.empty() ? "The picture could not be read." : response.error);
      return;
    }
    entry.texture = std::move(response.texture);
    // A copy: a row told may let go of its hold, or take another, while this runs.
    const auto holders = entry.holders;
    const auto texture = entry.texture;
    for (const auto& [id, shown] : holders)
      if (shown) shown(texture);
  }
};

PreviewCache::PreviewCache(int maxSide) : impl_(std::make_shared<Hold::Impl>(maxSide)) {}

// The id moved from becomes 0, so the other hold's destructor releases nothing.
PreviewCache::Hold::Hold(Hold&& other) noexcept
    : cache_(std::move(other.cache_)), url_(std::move(other.url_)), id_(std::exchange(other.id_, 0)) {}

PreviewCache::Hold& PreviewCache::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    // The old claim goes first; its holder would otherwise stay in the entry and keep that picture
    // for good.
    Release();
    cache_ = std::move(other.cache_);
    url_ = std::move(other.url_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PreviewCache::Hold::Release() {
  // Zeroed before anything else, which makes a second call, such as the destructor's after an
  // explicit Release, do nothing.
  const std::size_t id = std::exchange(id_, 0);
  auto impl = cache_.lock();
  cache_.reset();
  if (!impl || id == 0) return;
  auto it = impl->entries.find(url_);
  if (it == impl->entries.end()) return;
  std::erase_if(it->second.holders, [id](const auto& holder) { return holder.first == id; });
}

void PreviewCache::Sweep(double now, bool still) {
  // An entry dropped aborts its download, and its texture goes with it.
  std::erase_if(impl_->entries, [](const auto& entry) { return entry.second.holders.empty(); });
  for (auto& [url, entry] : impl_->entries) {
    if (!entry.http) continue;
    if (!entry.heldSince) entry.heldSince = now;
    // The wait counts from the first sweep that saw the entry, not from Acquire. With rows moving,
    // an address first seen at 10.0 s is passed over at 10.1 and starts at 10.25, as 0.25 is at
    // least 0.2.
    if (still || now - *entry.heldSince >= kWaitWhileMoving) impl_->Begin(url, entry);
  }
}

void PreviewCache::Hold::Impl::Begin(const std::string& url, Entry& entry) {
  // Clearing the client marks the entry as begun, so later sweeps skip it.
  Platform::HttpClient& http = *std::exchange(entry.http, nullptr);
  ++started;
  Platform::HttpRequestData request{url, {{"Accept", "image/*"}}, Platform::HttpRequestKind::Texture};
  request.maxSide = maxSide;
  // The entry owns the transfer; dropping the entry aborts it, so its answer never comes.
  std::weak_ptr<Impl> cache = weak_from_this();
  entry.transfer = http.Start(request, [cache, url](Platform::HttpResponse response) {
    if (auto impl = cache.lock()) impl->Arrived(url, std::move(response));
  });
}

PreviewCache::Hold PreviewCache::Acquire(Platform::HttpClient& http, const std::string& url, Shown shown) {
  Hold hold;
  hold.cache_ = impl_;
  hold.url_ = url;
  // Ids start at 1, leaving 0 to mean no claim.
  hold.id_ = ++impl_->lastId;
  // Finds an entry whose last holder left since the last sweep as well; the new holder then saves
  // it from being dropped.
  auto [it, added] = impl_->entries.try_emplace(url);
  Hold::Impl::Entry& entry = it->second;
  entry.holders.emplace_back(hold.id_, shown);
  if (entry.texture) {
    // Runs before the caller has received its hold.
    if (shown) shown(entry.texture);
  } else if (added) {
    entry.http = &http;
  }
  return hold;
}

std::size_t PreviewCache::RequestsStarted() const { return impl_->started; }
std::size_t PreviewCache::AddressesHeld() const { return impl_->entries.size(); }

}  // namespace Pelmora
