/*
 * Queues saves by key for one worker thread and answers reads from a cache in front of the inner
 * store. SaveLater only files an encoder; Run takes it out, encodes and writes it, then puts the
 * outcome in the cache. Load, Save and KeepAside first wait until their key is idle and do their
 * work on the caller's thread. mutex_ guards the queue, the key being written, the cache and the
 * stop flag; innerMutex_ covers the inner store alone.
 */
#include "platform/desktop/sqlite/BackgroundStore.h"

#include "platform/core/Log.h"

namespace Pelmora::Platform::Desktop {

BackgroundStore::BackgroundStore(std::unique_ptr<KeyValueStore> inner)
    : inner_(std::move(inner)), thread_([this] { Run(); }) {}

BackgroundStore::~BackgroundStore() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the thread cannot test its condition, miss the change and then sleep
    // through the notify.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();  // the thread writes what is queued before it ends
}

std::shared_ptr<BackgroundStore> BackgroundStore::Wrap(std::unique_ptr<KeyValueStore> inner) {
  return inner ? std::make_shared<BackgroundStore>(std::move(inner)) : nullptr;
}

void BackgroundStore::AwaitKey(std::unique_lock<std::mutex>& lock, const std::string& key) {
  changed_.wait(lock, [&] { return !queued_.contains(key) && writing_ != key; });
}

std::optional<std::string> BackgroundStore::Load(const std::string& key) {
  std::unique_lock lock(mutex_);
  AwaitKey(lock, key);
  if (const auto it = known_.find(key); it != known_.end()) return it->second;
  std::optional<std::string> value;
  {
    std::lock_guard inner(innerMutex_);
    value = inner_->Load(key);
  }
  // A missing entry is remembered as none, so asking again does not reach the inner store.
  known_[key] = value;
  return value;
}

Result<void> BackgroundStore::Save(const std::string& key, const std::string& json) {
  std::unique_lock lock(mutex_);
  AwaitKey(lock, key);
  std::lock_guard inner(innerMutex_);
  auto saved = inner_->Save(key, json);
  if (saved)
    known_[key] = json;
  else
    known_.erase(key);  // what is stored now is read again next time
  return saved;
}

std::optional<std::string> BackgroundStore::KeepAside(const std::string& key) {
  std::unique_lock lock(mutex_);
  AwaitKey(lock, key);
  std::lock_guard inner(innerMutex_);
  auto aside = inner_->KeepAside(key);
  known_.erase(key);
  // The new key may have been looked up earlier and remembered as none.
  if (aside) known_.erase(*aside);
  return aside;
}

void BackgroundStore::SaveLater(const std::string& key, std::function<std::string()> encode) {
  {
    std::lock_guard lock(mutex_);
    queued_[key] = std::move(encode);
  }
  changed_.notify_all();
}

void BackgroundStore::Flush() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queued_.empty() && !writing_; });
}

void BackgroundStore::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, with everything written
    auto next = queued_.begin();
    const std::string key = next->first;
    auto encode = std::move(next->second);
    queued_.erase(next);
    // Marked before the lock is let go: the key has left the queue, and a waiting Load would
    // otherwise take it for idle and read the old value.
    writing_ = key;
    lock.unlock();
    std::string json = encode();
    encode = nullptr;  // what it held goes here, not under the lock
    bool saved = false;
    {
      std::lock_guard inner(innerMutex_);
      saved = inner_->Save(key, json).has_value();
    }
    if (!saved) Log::Error("Could not save the entry \"" + key + "\".");
    lock.lock();
    if (saved)
      known_[key] = std::move(json);
    else
      known_.erase(key);
    writing_.reset();
    changed_.notify_all();
  }
}

}  // namespace Pelmora::Platform::Desktop
