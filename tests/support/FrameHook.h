#pragma once

#include <functional>
#include <utility>

#include "platform/scene/Component.h"

namespace Pelmora::Testing {

// Runs a step inside the next frame, where a tap delivered by the frame loop would run.
class FrameHook : public Platform::Component {
 public:
  std::function<void()> once;

 protected:
  void OnFrame() override {
    if (auto step = std::exchange(once, nullptr)) step();
  }
};

}  // namespace Pelmora::Testing
