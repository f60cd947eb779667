#pragma once

#include <memory>

#include "platform/services/Screen.h"

namespace Pelmora::Platform::Desktop {

class SimulatedRoom;

// The desktop's phone screen. It is held upright: portrait, or turned a quarter for the two
// landscape orientations, when its width and height swap. The room's camera follows, keeping
// its focal length, since turning a phone turns its camera with it.
class SimulatedScreen final : public Screen {
 public:
  // A screen of the room's camera size; without a room, 1080 x 1920.
  explicit SimulatedScreen(std::shared_ptr<SimulatedRoom> room = nullptr);

  ScreenOrientation Orientation() const override { return orientation_; }
  void SetOrientation(ScreenOrientation orientation) override;
  int Width() const override;
  int Height() const override;

 private:
  std::shared_ptr<SimulatedRoom> room_;
  ScreenOrientation orientation_ = ScreenOrientation::Portrait;
  int width_ = 1080;
  int height_ = 1920;
};

}  // namespace Pelmora::Platform::Desktop
