#pragma once

#include <chrono>

namespace Pelmora::Platform {

// The display's frame clock: when it is ready to show the next frame (a window's, a browser
// page's animation frame). A run in real time starts each frame on it, so frames follow what
// the display shows rather than a timer of their own.
class DisplayClock {
 public:
  virtual ~DisplayClock() = default;
  // Waits until the display wants the next frame, or until `latest`, whichever comes first.
  virtual void WaitForFrame(std::chrono::steady_clock::time_point latest) = 0;
};

}  // namespace Pelmora::Platform
