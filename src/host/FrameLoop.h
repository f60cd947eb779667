#pragma once

#include <chrono>
#include <functional>
#include <limits>

#include "platform/scene/Engine.h"

namespace Pelmora::Host {

// How a run's frames follow the wall clock.
enum class Pacing {
  // Scripted runs and tests: the next frame starts as soon as there is work for it, waiting up
  // to a millisecond for finished background work instead of spinning.
  AsFastAsWorkArrives,
  // A person watching (the window, the splash video): one frame each sixtieth of a second, on
  // the display's frame clock when the app shows on one (Services::display).
  RealTime,
};

// A frame at 60 frames a second.
inline constexpr std::chrono::microseconds kFramePeriod{16667};

enum class RunEnd {
  Done,      // `until` held
  TimedOut,  // the run's time ran out first
  Quit,      // the app quit (the window was closed, Back on the first screen)
};

// Told after every frame: the real time the run has taken so far, and what the frame itself took.
struct FrameTime {
  std::chrono::steady_clock::duration elapsed;
  std::chrono::steady_clock::duration took;
};
using EachFrame = std::function<void(const FrameTime&)>;

// The one frame loop of every host run, the window's, the scripted commands' and the tests':
// checks `until`, runs a frame (Engine::Step: the before-frame hook, finished background work,
// input, first-frame and every-frame steps, tasks, destruction, a scene change, the after-frame
// hook), tells `eachFrame`, and waits as `pacing` says, until `until` holds, the time runs out
// or `timeoutSeconds` of real time have passed, or the app quits.
RunEnd Run(Platform::Engine& engine, const std::function<bool()>& until, Pacing pacing,
           double timeoutSeconds = std::numeric_limits<double>::infinity(), const EachFrame& eachFrame = {});

}  // namespace Pelmora::Host
