/*
 * Keeps the simulated phone's pixel size and orientation, and reshapes the room camera's image to
 * match whenever a turn swaps the sides.
 */
#include "platform/desktop/room/SimulatedScreen.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "platform/desktop/room/SimulatedRoom.h"

namespace Pelmora::Platform::Desktop {

SimulatedScreen::SimulatedScreen(std::shared_ptr<SimulatedRoom> room) : room_(std::move(room)) {
  if (room_) {
    width_ = static_cast<int>(room_->camera.screenSize.x);
    height_ = static_cast<int>(room_->camera.screenSize.y);
  }
}

void SimulatedScreen::SetOrientation(ScreenOrientation orientation) {
  const bool turn = IsLandscape(orientation) != IsLandscape(orientation_);
  orientation_ = orientation;
  if (!turn) return;
  std::swap(width_, height_);
  if (!room_) return;
  PinholeCamera& camera = room_->camera;
  const float focal = camera.Focal();
  camera.screenSize = {static_cast<float>(width_), static_cast<float>(height_)};
  // The angle comes from tan(angle / 2) = (height / 2) / focal: with a focal length of 960, a
  // height of 1920 gives 90 degrees and a height of 1080 about 58.7.
  camera.verticalFieldOfView =
      2.0f * std::atan(camera.screenSize.y * 0.5f / focal) * 180.0f / std::numbers::pi_v<float>;
}

int SimulatedScreen::Width() const { return width_; }
int SimulatedScreen::Height() const { return height_; }

}  // namespace Pelmora::Platform::Desktop
