#include "favourites/Favourites.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/core/Log.h"
#include "platform/text/FloatText.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {
namespace {

using Json = nlohmann::ordered_json;
using Platform::Log;

// The stored field names are Content's own; the texts are written in this order, then the
// dimensions and the price.
using TextField = std::optional<std::string> Content::*;
constexpr std::pair<const char*, TextField> kTextFields[] = {
    {"id", &Content::id},
    {"variationID", &Content::variationID},
    {"articleCode", &Content::articleCode},
    {"src", &Content::src},
    {"webPage", &Content::webPage},
    {"title", &Content::title},
    {"description", &Content::description},
};

// JSON has no form for numbers that are not finite (a shop may send a price of "1e39"); they
// are stored as these texts, so that they too read back as they were.
constexpr std::pair<const char*, float> kNonFinite[] = {
    {"Infinity", std::numeric_limits<float>::infinity()},
    {"-Infinity", -std::numeric_limits<float>::infinity()},
    {"NaN", std::numeric_limits<float>::quiet_NaN()},
};

// The shortest decimal that reads back as the same float, so the document shows 49.95 and not
// the float's exact binary value 49.95000076293945. Reading goes decimal -> double -> float;
// where that path would not give the float back, the float's exact value is written instead.
Json StoredNumber(float value) {
  if (std::isnan(value)) return kNonFinite[2].first;
  if (std::isinf(value)) return kNonFinite[value > 0 ? 0 : 1].first;
  if (const auto shortest = Platform::ReadDouble(Platform::ShortestText(value));
      shortest && static_cast<float>(shortest->value) == value)
    return shortest->value;
  return static_cast<double>(value);
}

std::string ToJson(const std::vector<std::shared_ptr<const Content>>& list) {
  Json array = Json::array();
  for (const auto& content : list) {
    Json record = Json::object();
    for (const auto& [name, field] : kTextFields) {
      const auto& text = (*content).*field;
      record[name] = text ? Json(*text) : Json(nullptr);
    }
    record["dimensions"] = {{"x", StoredNumber(content->dimensions.x)},
                            {"y", StoredNumber(content->dimensions.y)},
                            {"z", StoredNumber(content->dimensions.z)}};
    record["price"] = StoredNumber(content->price);
    array.push_back(std::move(record));
  }
  // Texts that are not valid UTF-8 are written with replacement characters rather than
  // failing the whole save.
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads one stored number; missing or null leaves the start value (null is how earlier runs
// wrote a number that is not finite).
bool ReadNumber(simdjson::dom::object record, const char* name, float& out) {
  simdjson::dom::element value;
  if (record.at_key(name).get(value) != simdjson::SUCCESS || value.is_null()) return true;
  if (value.is_string()) {
    const std::string_view text = value.get_string().value_unsafe();
    for (const auto& [stored, number] : kNonFinite)
      if (text == stored) {
        out = number;
        return true;
      }
    return false;
  }
  if (!value.is_number()) return false;
  const double number = value.get_double().value_unsafe();
  // From here on a double would round to infinity; the shortest form of the largest float
  // itself lies a little above that float.
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  if (std::fabs(number) >= kFloatOverflow) return false;
  out = static_cast<float>(number);
  return true;
}

// A record for every element, or none with the reason when any part is not what we write.
// Read with simdjson: 10,000 stored favourites are 3.5 MB.
std::optional<std::vector<ContentPtr>> FromJson(const std::string& text, std::string& why) {
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  if (parser.parse(text).get(document) != simdjson::SUCCESS) {
    why = "not JSON";
    return std::nullopt;
  }
  simdjson::dom::array array;
  if (document.get_array().get(array) != simdjson::SUCCESS) {
    why = "not a list";
    return std::nullopt;
  }
  std::vector<ContentPtr> list;
  list.reserve(array.size());
  std::size_t i = 0;
  for (simdjson::dom::element element : array) {
    const std::string where = "entry " + std::to_string(i++);
    simdjson::dom::object record;
    if (element.get_object().get(record) != simdjson::SUCCESS) {
      why = where + " is not a record";
      return std::nullopt;
    }
    auto content = std::make_shared<Content>();
    for (const auto& [name, field] : kTextFields) {
      simdjson::dom::element value;
      if (record.at_key(name).get(value) != simdjson::SUCCESS || value.is_null()) continue;
      std::string_view textValue;
      if (value.get_string().get(textValue) != simdjson::SUCCESS) {
        why = where + ": " + name + " is not a text";
        return std::nullopt;
      }
      (*content).*field = std::string(textValue);
    }
    simdjson::dom::element dimensions;
    if (record.at_key("dimensions").get(dimensions) == simdjson::SUCCESS && !dimensions.is_null()) {
      simdjson::dom::object sizes;
      if (dimensions.get_object().get(sizes) != simdjson::SUCCESS || !ReadNumber(sizes, "x", content->dimensions.x) ||
          !ReadNumber(sizes, "y", content->dimensions.y) || !ReadNumber(sizes, "z", content->dimensions.z)) {
        why = where + ": dimensions are not three numbers";
        return std::nullopt;
      }
    }
    if (!ReadNumber(record, "price", content->price)) {
      why = where + ": price is not a number";
      return std::nullopt;
    }
    list.push_back(std::move(content));
  }
  return list;
}

}  // namespace

Favourites::StoredList Favourites::ReadStored(Platform::KeyValueStore& kv, const Platform::Culture& culture) {
  StoredList stored;
  const auto text = kv.Load(STORE_KEY);
  if (!text) return stored;
  stored.present = true;
  stored.list = FromJson(*text, stored.why);
  if (!stored.list) return stored;
  for (const ContentPtr& entry : *stored.list) {
    stored.saved.push_back(std::make_shared<const Content>(*entry));
    stored.keys.push_back(GenerateKey(*entry, culture));
    stored.ids.insert(stored.keys.back());
  }
  return stored;
}

void Favourites::SetStore(std::shared_ptr<Platform::KeyValueStore> newStore) { store = std::move(newStore); }

namespace {

// clear() and `= {}` keep a vector's buffer.
template <typename Container>
void ReleaseWhole(Container& container) {
  Container().swap(container);
}

}  // namespace

void Favourites::ResetProcessState() {
  if (preloaded.valid()) preloaded.wait();
  preloaded = {};
  // Given up whole, as a new process finds them: a buffer kept here would be freed by the next
  // read, in the frame the content arrives, and glibc would merge there every block the old
  // records left in the heap it came from (about 4 ms after 10,000).
  ReleaseWhole(favourites);
  ReleaseWhole(saved);
  ReleaseWhole(keys);
  ReleaseWhole(ids);
  initialized = false;
  store.reset();
  writesBlocked = false;
  noStoreReported = false;
}

void Favourites::Preload() {
  if (initialized || preloaded.valid() || !store || !store->AnyThread()) return;
  // The culture is taken here: the process's is set up lazily, on the main thread alone.
  preloaded = std::async(std::launch::async,
                         [kv = store, culture = Platform::Culture::Current()] { return ReadStored(*kv, culture); });
}

void Favourites::init() {
  if (initialized) return;
  ReadFavourites();
  initialized = true;
}

std::string Favourites::GenerateKey(const Content& content, const Platform::Culture& culture) {
  using Platform::FormatFloat;
  return content.id.value_or("") + "," + content.variationID.value_or("") + "-" +
         FormatFloat(content.dimensions.x, culture) + "x" + FormatFloat(content.dimensions.y, culture) + "x" +
         FormatFloat(content.dimensions.z, culture);
}

bool Favourites::IsFavourite(const Content& content) {
  init();
  return ids.count(GenerateKey(content)) != 0;
}

const std::vector<ContentPtr>& Favourites::GetFavourites() {
  init();
  return favourites;
}

void Favourites::AddFavourite(ContentPtr content) {
  if (!content) {
    Log::Error("Cannot add an absent content to the favourites.");
    return;
  }
  // Written out whole next: without the stored list in memory, it would be lost.
  init();
  std::string key = GenerateKey(*content);
  Log::Info("Adding Favourite key " + key);
  // Stored as it is now: the copy is what a write on another thread reads.
  saved.push_back(std::make_shared<const Content>(*content));
  favourites.push_back(std::move(content));
  keys.push_back(key);
  ids.insert(std::move(key));
  WriteFavourites();
}

void Favourites::RemoveFavourite(const Content& content) {
  init();
  // Copies: `content` may be one of the entries about to be erased.
  const std::string key = GenerateKey(content);
  const std::optional<std::string> id = content.id;
  Log::Info("Removing Favourite key " + key);
  // Every entry with the removed key also has the removed id, so no entry that stays shares
  // the key of one that goes.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < favourites.size(); ++i) {
    if (favourites[i]->id == id || keys[i] == key) {
      ids.erase(keys[i]);
      continue;
    }
    if (kept != i) {
      favourites[kept] = std::move(favourites[i]);
      saved[kept] = std::move(saved[i]);
      keys[kept] = std::move(keys[i]);
    }
    ++kept;
  }
  favourites.resize(kept);
  saved.resize(kept);
  keys.resize(kept);
  ids.erase(key);
  WriteFavourites();
}

void Favourites::ReadFavourites() {
  if (Platform::KeyValueStore* kv = Store()) {
    StoredList stored = preloaded.valid() ? preloaded.get() : ReadStored(*kv, Platform::Culture::Current());
    // No entry keeps what is in memory.
    if (stored.present) {
      const std::string& why = stored.why;
      if (stored.list) {
        favourites = std::move(*stored.list);
        saved = std::move(stored.saved);
        keys = std::move(stored.keys);
        ids = std::move(stored.ids);
      } else {
        // Writing the empty list over it would lose the visitor's favourites for good.
        if (const auto aside = kv->KeepAside(STORE_KEY)) {
          Log::Error("Stored favourites cannot be read (" + why + "); kept aside as '" + *aside + "'.");
        } else {
          writesBlocked = true;
          Log::Error("Stored favourites cannot be read (" + why +
                     ") nor kept aside; favourites are not saved in this run.");
        }
        favourites.clear();
        saved.clear();
        keys.clear();
        ids.clear();
      }
    }
  }
  Log::Info("Loaded " + std::to_string(favourites.size()) + " favourites.");
  ++changes;
}

void Favourites::WriteFavourites() {
  Log::Info("Writing " + std::to_string(favourites.size()) + " favourites.");
  ++changes;
  Platform::KeyValueStore* kv = Store();
  if (!kv || writesBlocked) return;
  // Encoded and written on the store's own thread where it has one; the snapshot shares the
  // records, which nothing changes once stored.
  kv->SaveLater(STORE_KEY, [snapshot = saved] { return ToJson(snapshot); });
}

Platform::KeyValueStore* Favourites::Store() {
  if (store) return store.get();
  if (!noStoreReported) {
    noStoreReported = true;
    Log::Error("No save system: favourites are kept in memory only.");
  }
  return nullptr;
}

}  // namespace Pelmora
