#include "host/FrameLoop.h"

#include <algorithm>
#include <thread>

#include "platform/services/DisplayClock.h"

namespace Pelmora::Host {

RunEnd Run(Platform::Engine& engine, const std::function<bool()>& until, Pacing pacing, double timeoutSeconds,
           const EachFrame& eachFrame) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto limit = std::chrono::duration<double>(timeoutSeconds);
  auto frameEnd = start;
  while (!until()) {
    const auto frameStart = Clock::now();
    if (!engine.Step()) return until() ? RunEnd::Done : RunEnd::Quit;
    const auto now = Clock::now();
    const auto elapsed = now - start;
    if (elapsed > limit) return until() ? RunEnd::Done : RunEnd::TimedOut;
    if (eachFrame) eachFrame({elapsed, now - frameStart});
    if (pacing == Pacing::RealTime) {
      // A frame that ran late starts the count again rather than hurrying the next ones.
      frameEnd = std::max(frameEnd + kFramePeriod, Clock::now() - kFramePeriod);
      // On a display, its frame clock says when; a display that stops asking (a hidden
      // window) still gets a frame each sixtieth of a second.
      if (auto* display = engine.GetServices().display.get())
        display->WaitForFrame(frameEnd);
      else
        std::this_thread::sleep_until(frameEnd);
    } else {
      engine.Queue().WaitFor(std::chrono::milliseconds(1));
    }
  }
  return RunEnd::Done;
}

}  // namespace Pelmora::Host
