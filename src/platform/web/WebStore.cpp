/*
 * Keeps the saved entries in a static map that answers reads at once, while each save also goes to
 * the page's database. Preload has to fill the map before the first Load.
 */
#include "platform/web/WebStore.h"

#include <emscripten/emscripten.h>

#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {

void WebStore::Preload(std::string key, std::string json) { entries_[std::move(key)] = std::move(json); }

std::optional<std::string> WebStore::Load(const std::string& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

Result<void> WebStore::Save(const std::string& key, const std::string& json) {
  entries_[key] = json;
  pelmora_browser_store(key.c_str(), json.c_str());
  return {};
}

std::optional<std::string> WebStore::KeepAside(const std::string& key) {
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  std::string aside = key + ".unreadable";
  // Looks for a free name so that earlier copies survive: "a.unreadable", then "a.unreadable-2",
  // then "a.unreadable-3". The original entry stays where it is.
  for (int n = 2; entries_.count(aside) != 0; ++n) aside = key + ".unreadable-" + std::to_string(n);
  (void)Save(aside, it->second);
  return aside;
}

}  // namespace Pelmora::Platform::Web

extern "C" EMSCRIPTEN_KEEPALIVE void pelmora_web_preload(const char* key, const char* json) {
  Pelmora::Platform::Web::WebStore::Preload(key, json);
}
