#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/Camera.h"

namespace Pelmora::Platform {

struct CameraDevice {
  std::string name;
  bool isFrontFacing = false;
};

// How a camera's picture comes out of it: the clockwise turn, in degrees, that shows it
// upright, and whether its rows run bottom to top.
struct CameraMounting {
  int rotation = 0;
  bool verticallyMirrored = false;
};

// The camera a preview prefers: the last in the list that does not face the user, else the
// first; none in an empty list.
const CameraDevice* PreferredCamera(const std::vector<CameraDevice>& devices);

// The device's cameras.
class CameraList {
 public:
  virtual ~CameraList() = default;
  virtual std::vector<CameraDevice> Devices() = 0;
  // A feed of the named camera, asked for at `width` x `height` pixels (a camera may give its
  // own size); none for a name not in the list.
  virtual std::unique_ptr<CameraSource> Open(const std::string& name, int width, int height) = 0;
  virtual CameraMounting Mounting(const std::string& name) const = 0;
};

}  // namespace Pelmora::Platform
