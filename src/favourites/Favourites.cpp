#include "favourites/Favourites.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/core/Log.h"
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
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double shortest = 0;
  if (written.ec == std::errc() && std::from_chars(buffer, written.ptr, shortest).ec == std::errc() &&
      static_cast<float>(shortest) == value)
    return shortest;
  return static_cast<double>(value);
}

std::string ToJson(const std::vector<ContentPtr>& list) {
  Json array = Json::array();
  for (const ContentPtr& content : list) {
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
bool ReadNumber(const Json& record, const char* name, float& out) {
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return true;
  if (it->is_string()) {
    for (const auto& [text, value] : kNonFinite)
      if (it->get_ref<const std::string&>() == text) {
        out = value;
        return true;
      }
    return false;
  }
  if (!it->is_number()) return false;
  const double value = it->get<double>();
  // From here on a double would round to infinity; the shortest form of the largest float
  // itself lies a little above that float.
  constexpr double kFloatOverflow = 0x1.ffffffp127;
  if (std::fabs(value) >= kFloatOverflow) return false;
  out = static_cast<float>(value);
  return true;
}

// A record for every element, or none with the reason when any part is not what we write.
std::optional<std::vector<ContentPtr>> FromJson(const std::string& text, std::string& why) {
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    why = "not JSON";
    return std::nullopt;
  }
  if (!document.is_array()) {
    why = "not a list";
    return std::nullopt;
  }
  std::vector<ContentPtr> list;
  for (std::size_t i = 0; i < document.size(); ++i) {
    const Json& record = document[i];
    const std::string where = "entry " + std::to_string(i);
    if (!record.is_object()) {
      why = where + " is not a record";
      return std::nullopt;
    }
    auto content = std::make_shared<Content>();
    for (const auto& [name, field] : kTextFields) {
      const auto it = record.find(name);
      if (it == record.end() || it->is_null()) continue;
      if (!it->is_string()) {
        why = where + ": " + name + " is not a text";
        return std::nullopt;
      }
      (*content).*field = it->get<std::string>();
    }
    if (const auto it = record.find("dimensions"); it != record.end() && !it->is_null()) {
      if (!it->is_object() || !ReadNumber(*it, "x", content->dimensions.x) ||
          !ReadNumber(*it, "y", content->dimensions.y) || !ReadNumber(*it, "z", content->dimensions.z)) {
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

void Favourites::SetStore(std::shared_ptr<Platform::KeyValueStore> newStore) { store = std::move(newStore); }

void Favourites::ResetProcessState() {
  favourites.clear();
  ids.clear();
  initialized = false;
  store.reset();
  writesBlocked = false;
  noStoreReported = false;
}

void Favourites::init() {
  if (initialized) return;
  ReadFavourites();
  initialized = true;
}

std::string Favourites::GenerateKey(const Content& content) {
  using Platform::FormatFloat;
  return content.id.value_or("") + "," + content.variationID.value_or("") + "-" + FormatFloat(content.dimensions.x) +
         "x" + FormatFloat(content.dimensions.y) + "x" + FormatFloat(content.dimensions.z);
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
  favourites.push_back(std::move(content));
  ids.insert(std::move(key));
  WriteFavourites();
}

void Favourites::RemoveFavourite(const Content& content) {
  init();
  // Copies: `content` may be one of the entries about to be erased.
  const std::string key = GenerateKey(content);
  const std::optional<std::string> id = content.id;
  Log::Info("Removing Favourite key " + key);
  std::erase_if(favourites, [&](const ContentPtr& entry) { return entry->id == id || GenerateKey(*entry) == key; });
  RebuildIds();
  WriteFavourites();
}

void Favourites::ReadFavourites() {
  if (Platform::KeyValueStore* kv = Store()) {
    // No entry keeps what is in memory.
    if (const auto text = kv->Load(STORE_KEY)) {
      std::string why;
      if (auto list = FromJson(*text, why)) {
        favourites = std::move(*list);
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
      }
    }
  }
  RebuildIds();
  Log::Info("Loaded " + std::to_string(favourites.size()) + " favourites.");
}

void Favourites::WriteFavourites() {
  Log::Info("Writing " + std::to_string(favourites.size()) + " favourites.");
  Platform::KeyValueStore* kv = Store();
  if (!kv || writesBlocked) return;
  if (!kv->Save(STORE_KEY, ToJson(favourites))) Log::Error("Could not save the favourites.");
}

void Favourites::RebuildIds() {
  ids.clear();
  for (const ContentPtr& entry : favourites) ids.insert(GenerateKey(*entry));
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
