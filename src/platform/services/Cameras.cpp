/*
 * Picks a camera from a list; the result points into the caller's vector, so it holds only while
 * that vector lives unchanged.
 */
#include "platform/services/Cameras.h"

namespace Pelmora::Platform {

const CameraDevice* PreferredCamera(const std::vector<CameraDevice>& devices) {
  const CameraDevice* chosen = nullptr;
  for (const CameraDevice& device : devices)
    if (!device.isFrontFacing) chosen = &device;
  return chosen ? chosen : devices.empty() ? nullptr : &devices.front();
}

}  // namespace Pelmora::Platform
