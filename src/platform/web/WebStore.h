#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/services/KeyValueStore.h"

namespace Pelmora::Platform::Web {

// The save system on the page's IndexedDB. IndexedDB answers only later, so the page reads every
// entry before the app starts (Preload); from then on reads come from memory and each save goes
// to IndexedDB as one transaction, so a reload finds the last save that completed.
class WebStore final : public KeyValueStore {
 public:
  // An entry the page read from IndexedDB before the start.
  static void Preload(std::string key, std::string json);

  std::optional<std::string> Load(const std::string& key) override;
  Result<void> Save(const std::string& key, const std::string& json) override;
  std::optional<std::string> KeepAside(const std::string& key) override;

 private:
  static inline std::map<std::string, std::string> entries_;
};

}  // namespace Pelmora::Platform::Web
