#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/Math.h"

namespace Pelmora {

// One artwork as the app shows it. Shared by reference between the loader, the AR controller,
// the overlays and the favourites store; never copied on hand-over. The field names are also
// the names under which the favourites store keeps them.
class Content {
 public:
  std::optional<std::string> id;
  std::optional<std::string> variationID;
  std::optional<std::string> articleCode;
  std::optional<std::string> src;
  std::optional<std::string> webPage;
  std::optional<std::string> title;
  std::optional<std::string> description;
  Platform::Vector3 dimensions;  // metres: x width, y height, z depth; (0, 0, 0) when not given
  float price = 0;

  // Every markup tag ("<" up to the nearest ">" on the same line) removed, and the text of
  // script and style elements with them (to the end when left open); absent gives "".
  static std::string StripTags(const std::optional<std::string>& text);
  // The file extension of `src` without the dot, letter case kept; "" when there is none.
  std::string GetExtension() const;

  friend bool operator==(const Content&, const Content&) = default;
};

using ContentPtr = std::shared_ptr<Content>;

}  // namespace Pelmora
