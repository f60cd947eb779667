#include "platform/scene/Input.h"

namespace Pelmora::Platform {

void Input::ApplyQueued() {
  touches_ = std::move(queuedTouches_);
  queuedTouches_.clear();
  down_ = std::move(queuedDown_);
  queuedDown_.clear();
  up_ = std::move(queuedUp_);
  queuedUp_.clear();
}

}  // namespace Pelmora::Platform
