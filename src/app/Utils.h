#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/text/JsonMapper.h"

namespace Pelmora {

namespace Detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsPointerLike : std::is_pointer<T> {};
template <class T>
struct IsPointerLike<std::shared_ptr<T>> : std::true_type {};
}  // namespace Detail

struct Utils {
  // The first defined of two values; with `reverse` the second is tried first. An empty or
  // absent text is not defined, nor is a number that is not above 0; any other value is
  // defined when present, and a plain value such as a language always is.
  template <class T>
  static T GetFirstDefined(const T& first, const T& second, bool reverse = false) {
    const T& candidate = reverse ? second : first;
    const T& fallback = reverse ? first : second;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      return candidate && !candidate->empty() ? candidate : fallback;
    } else if constexpr (std::is_same_v<T, std::string>) {
      return candidate.empty() ? fallback : candidate;
    } else if constexpr (std::is_floating_point_v<T>) {
      return candidate > 0 ? candidate : fallback;
    } else if constexpr (Detail::IsOptional<T>::value || Detail::IsPointerLike<T>::value) {
      return candidate ? candidate : fallback;
    } else {
      return candidate;
    }
  }

  // Reads a JSON array of records by wrapping it as the one field of an object, which is what
  // the JSON object mapper reads. None (and an info line) for text it cannot map.
  template <Platform::JsonRecord T>
  static std::optional<std::vector<T>> FromJsonArray(const std::string& json) {
    auto wrapper = Platform::FromJson<ArrayWrapper<T>>("{\"objects\": " + json + "}");
    if (wrapper && wrapper->objects) return std::move(*wrapper->objects);
    Platform::Log::Info("Could not parse JSON array.");
    return std::nullopt;
  }

 private:
  template <class T>
  struct ArrayWrapper {
    std::optional<std::vector<T>> objects;
    template <class F>
    void MapJson(F& f) {
      f.Field("objects", objects);
    }
  };
};

}  // namespace Pelmora
