#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Pelmora::Platform::Desktop {

// A camera the settings name: picture or video files seen in turn, or a webcam's device node,
// with how its picture comes out.
struct CameraSetting {
  std::string name;
  std::vector<std::string> files;
  std::optional<std::string> device;
  bool frontFacing = false;
  int rotation = 0;  // degrees
  bool verticallyMirrored = false;
  // Files only: played at their own pace, as a camera would see them; otherwise read frame by
  // frame, each waiting until the QR decoder has taken it (nothing of a file is missed).
  bool paced = true;
};

}  // namespace Pelmora::Platform::Desktop
