#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Result.h"

namespace Pelmora::Platform {

// The phone's key-value save system: one JSON text per key. A save is all or nothing.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> Load(const std::string& key) = 0;
  // Why not, when the entry could not be written (what was stored before stays).
  virtual Result<void> Save(const std::string& key, const std::string& json) = 0;
  // Moves an entry that could not be read back out of the way under a new key, so that the
  // next save does not overwrite it; gives that key.
  virtual std::optional<std::string> KeepAside(const std::string& key) = 0;

  // Saves what `encode` makes under `key`. A store with a thread of its own makes and writes
  // it there, after this returns, and a later save of the key that comes before it replaces it
  // (the last one wins); `encode` must then use only what it holds itself. Failures are logged.
  // This one does both at once.
  virtual void SaveLater(const std::string& key, std::function<std::string()> encode) { (void)Save(key, encode()); }
  // Whether the calls above may come from any thread.
  virtual bool AnyThread() const { return false; }
};

}  // namespace Pelmora::Platform
