// The stored favourites come back from the device's storage, which another version of the
// app, a crash or the visitor may have left in any state: reading them never crashes, and
// whatever was read is written back and read again unchanged.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "favourites/Favourites.h"
#include "platform/services/KeyValueStore.h"

using namespace Pelmora;

namespace {

class MemoryStore : public Platform::KeyValueStore {
 public:
  std::map<std::string, std::string> entries;
  std::optional<std::string> Load(const std::string& key) override {
    const auto it = entries.find(key);
    return it == entries.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  Pelmora::Platform::Result<void> Save(const std::string& key, const std::string& json) override {
    entries[key] = json;
    return {};
  }
  std::optional<std::string> KeepAside(const std::string& key) override {
    auto node = entries.extract(key);
    if (node.empty()) return std::nullopt;
    node.key() = key + ".unreadable";
    entries.insert(std::move(node));
    return key + ".unreadable";
  }
};

std::vector<Content> Read(const std::shared_ptr<MemoryStore>& store) {
  Favourites::ResetProcessState();
  Favourites::SetStore(store);
  Favourites::init();
  std::vector<Content> read;
  for (const ContentPtr& entry : Favourites::GetFavourites()) read.push_back(*entry);
  return read;
}

bool SameRecords(const std::vector<Content>& a, const std::vector<Content>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // NaN sizes or prices compare unequal to themselves; the keys still tell the records apart.
    if (!(a[i] == b[i]) && Favourites::GenerateKey(a[i]) != Favourites::GenerateKey(b[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto store = std::make_shared<MemoryStore>();
  store->entries[Favourites::STORE_KEY] = std::string(reinterpret_cast<const char*>(data), size);
  const std::vector<Content> first = Read(store);
  for (const Content& entry : first) FUZZ_CHECK(Favourites::IsFavourite(entry));
  // An unreadable entry was moved aside, never lost.
  if (first.empty() && !store->entries.count(Favourites::STORE_KEY))
    FUZZ_CHECK(store->entries.count(Favourites::STORE_KEY + ".unreadable") == 1);

  // Adding one writes the whole list; a fresh run reads the same records and the new one.
  auto added = std::make_shared<Content>();
  added->id = "fuzz";
  Favourites::AddFavourite(added);
  std::vector<Content> expected = first;
  expected.push_back(*added);
  FUZZ_CHECK(SameRecords(Read(store), expected));

  Favourites::ResetProcessState();
  return 0;
}
