#pragma once

#include <optional>
#include <string>

namespace Pelmora::Platform {

// The phone's key-value save system: one JSON text per key. A save is all or nothing.
class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual std::optional<std::string> Load(const std::string& key) = 0;
  virtual bool Save(const std::string& key, const std::string& json) = 0;
  // Moves an entry that could not be read back out of the way under a new key, so that the
  // next save does not overwrite it; gives that key.
  virtual std::optional<std::string> KeepAside(const std::string& key) = 0;
};

}  // namespace Pelmora::Platform
