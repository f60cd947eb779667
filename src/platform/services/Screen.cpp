/*
 * Converts screen orientations to names and back through one shared table, and tells which are
 * landscape.
 */
#include "platform/services/Screen.h"

#include <array>
#include <utility>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

namespace {
// A new orientation needs a row here and a larger array size; without one its name comes out as
// "Portrait" and does not read back as itself.
constexpr std::array<std::pair<ScreenOrientation, const char*>, 5> kNames{{
    {ScreenOrientation::Portrait, "Portrait"},
    {ScreenOrientation::PortraitUpsideDown, "PortraitUpsideDown"},
    {ScreenOrientation::LandscapeLeft, "LandscapeLeft"},
    {ScreenOrientation::LandscapeRight, "LandscapeRight"},
    {ScreenOrientation::AutoRotation, "AutoRotation"},
}};
}  // namespace

std::string ScreenOrientationName(ScreenOrientation orientation) {
  for (const auto& [value, name] : kNames)
    if (value == orientation) return name;
  return "Portrait";
}

// Letter case is ignored, so "landscapeleft" gives LandscapeLeft; an unknown name gives no value
// rather than a default.
std::optional<ScreenOrientation> ScreenOrientationFromName(std::string_view name) {
  for (const auto& [value, text] : kNames)
    if (EqualsIgnoreCase(name, text)) return value;
  return std::nullopt;
}

// AutoRotation counts as not landscape, however the device is held.
bool IsLandscape(ScreenOrientation orientation) {
  return orientation == ScreenOrientation::LandscapeLeft || orientation == ScreenOrientation::LandscapeRight;
}

}  // namespace Pelmora::Platform
