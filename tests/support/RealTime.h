#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/scene/Engine.h"

namespace Pelmora::Testing {

// Runs frames until `done` holds, for parts that work on threads of their own (a camera
// pipeline, the web engine), which no simulated clock drives; false after `seconds` of real
// time.
inline bool RunFramesUntil(Platform::Engine& engine, const std::function<bool()>& done, double seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace Pelmora::Testing
