#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pelmora::Platform {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

std::string ScreenOrientationName(ScreenOrientation orientation);
std::optional<ScreenOrientation> ScreenOrientationFromName(std::string_view name);
bool IsLandscape(ScreenOrientation orientation);

// The phone's screen: its orientation, read and set, and its size in pixels as it stands.
class Screen {
 public:
  virtual ~Screen() = default;
  // What was asked for last; AutoRotation stays AutoRotation, whichever way the device is held.
  virtual ScreenOrientation Orientation() const = 0;
  virtual void SetOrientation(ScreenOrientation orientation) = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

}  // namespace Pelmora::Platform
