#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/services/KeyValueStore.h"

namespace Pelmora::Testing {

// A save system in memory: it outlives a simulated restart as long as the test keeps it.
class MemoryStore : public Platform::KeyValueStore {
 public:
  std::map<std::string, std::string> entries;
  int saves = 0;
  bool keepAsideFails = false;

  std::optional<std::string> Load(const std::string& key) override {
    const auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  Platform::Result<void> Save(const std::string& key, const std::string& json) override {
    ++saves;
    entries[key] = json;
    return {};
  }
  std::optional<std::string> KeepAside(const std::string& key) override {
    const auto it = entries.find(key);
    if (keepAsideFails || it == entries.end()) return std::nullopt;
    const std::string aside = key + ".unreadable";
    entries[aside] = it->second;
    entries.erase(it);
    return aside;
  }
};

}  // namespace Pelmora::Testing
