#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "content/Content.h"
#include "platform/services/KeyValueStore.h"
#include "platform/text/Culture.h"

namespace Pelmora {

// The visitor's favourite artworks, kept across runs: one process-wide list of whole Content
// records in the order they were added, read from the save system once per run and written
// back in full after every change. A key set answers "is this a favourite" without a walk
// through the list.
//
// The stored entry "favourites" is a JSON array of records, each with every field of Content
// under its field name; absent texts are written as null. An entry that exists but cannot be
// read back is reported, kept aside in the save system and not overwritten; the run then
// starts with an empty list. Without a save system the store works in memory.
class Favourites {
 public:
  Favourites() = delete;

  // The save system, set by the runner before the first use (and by tests); none means the
  // list lives in memory.
  static void SetStore(std::shared_ptr<Platform::KeyValueStore> store);
  // Everything back to its start value, as in a fresh process; the save system included.
  static void ResetProcessState();

  // Starts reading the stored list on a thread of its own, when the save system may be used
  // from any thread, so that the first use finds it ready (or waits for the rest of it).
  static void Preload();
  // Reads the stored list unless that was already done in this run.
  static void init();
  // id + "," + variationID + "-" + x + "x" + y + "x" + z, the sizes in the current culture.
  // The culture writes the sizes; a worker is given the main thread's.
  static std::string GenerateKey(const Content& content,
                                 const Platform::Culture& culture = Platform::Culture::Current());
  static bool IsFavourite(const Content& content);
  // The live list itself; callers that change favourites while walking it copy it first.
  static const std::vector<ContentPtr>& GetFavourites();
  // Appends the very record (no check for one already there) and writes the list; the stored
  // list is read first if this run has not read it yet, since the write replaces it whole.
  static void AddFavourite(ContentPtr content);
  // Removes every entry with the same key or the same id, so every size of a product goes,
  // and writes the list (read first in the same way).
  static void RemoveFavourite(const Content& content);

  // Counts every read and change of the list in this process (never reset), so a screen that
  // shows the list sees that it must show it again.
  static std::uint64_t Changes() { return changes; }

  static inline const std::string STORE_KEY = "favourites";

 private:
  // What one read of the save system found, with everything the main thread needs made ready.
  struct StoredList {
    bool present = false;                         // an entry is stored
    std::optional<std::vector<ContentPtr>> list;  // its records, when it reads back
    std::vector<std::shared_ptr<const Content>> saved;
    std::vector<std::string> keys;
    std::unordered_set<std::string> ids;
    std::string why;  // why it does not read back
  };
  static StoredList ReadStored(Platform::KeyValueStore& kv, const Platform::Culture& culture);
  static void ReadFavourites();
  static void WriteFavourites();
  // The save system to use, or none (the reason logged once per run).
  static Platform::KeyValueStore* Store();

  static inline std::vector<ContentPtr> favourites;
  // Beside each entry: a copy as it was stored, and its key.
  static inline std::vector<std::shared_ptr<const Content>> saved;
  static inline std::vector<std::string> keys;
  static inline std::unordered_set<std::string> ids;
  static inline std::future<StoredList> preloaded;
  static inline bool initialized = false;
  static inline std::shared_ptr<Platform::KeyValueStore> store;
  // Set when an unreadable entry could not be kept aside: it must not be overwritten.
  static inline bool writesBlocked = false;
  static inline bool noStoreReported = false;
  static inline std::uint64_t changes = 0;
};

}  // namespace Pelmora
