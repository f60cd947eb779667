#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/services/KeyValueStore.h"

namespace Pelmora::Platform::Desktop {

// Puts a save system's encoding and writing on a thread of its own, so a frame never waits for
// them, and serves every entry from memory after its first read. Saves of one key that queue up
// collapse into the last; a read or a keep-aside of a key first waits for its queued save, so
// each sees what was saved last. Everything queued is written before the store goes: nothing is
// lost at exit. May be called from any thread; the inner store is only used by one at a time.
class BackgroundStore final : public KeyValueStore {
 public:
  explicit BackgroundStore(std::unique_ptr<KeyValueStore> inner);
  ~BackgroundStore() override;
  BackgroundStore(const BackgroundStore&) = delete;
  BackgroundStore& operator=(const BackgroundStore&) = delete;

  // None stays none, so an unusable save file still means no save system.
  static std::shared_ptr<BackgroundStore> Wrap(std::unique_ptr<KeyValueStore> inner);

  std::optional<std::string> Load(const std::string& key) override;
  Result<void> Save(const std::string& key, const std::string& json) override;
  std::optional<std::string> KeepAside(const std::string& key) override;
  void SaveLater(const std::string& key, std::function<std::string()> encode) override;
  bool AnyThread() const override { return true; }

  // Returns once every save queued before the call is written.
  void Flush();

 private:
  void Run();
  // With `lock` held: waits until `key` has no save queued or being written.
  void AwaitKey(std::unique_lock<std::mutex>& lock, const std::string& key);

  std::unique_ptr<KeyValueStore> inner_;
  std::mutex innerMutex_;  // one call of the inner store at a time; taken after mutex_ if both

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::function<std::string()>> queued_;
  std::optional<std::string> writing_;                       // the key being written
  std::map<std::string, std::optional<std::string>> known_;  // what each key read or saved holds
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace Pelmora::Platform::Desktop
