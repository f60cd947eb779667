/*
 * Runs the frame loop on an engine whose display only records the waits asked of it. The two runs
 * share that display, so the record shows how each pacing treats it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/FrameLoop.h"
#include "platform/services/DisplayClock.h"

namespace Pelmora::Host {
namespace {

// A display that notes each wait for its frame.
class CountingDisplay final : public Platform::DisplayClock {
 public:
  void WaitForFrame(std::chrono::steady_clock::time_point latest) override { waits.push_back(latest); }
  std::vector<std::chrono::steady_clock::time_point> waits;
};

TEST(FrameLoop, ARealTimeRunWaitsOnTheDisplaysClockAFrameAtMostAheadAndAScriptedRunNever) {
  Platform::Engine engine;
  auto display = std::make_shared<CountingDisplay>();
  engine.GetServices().display = display;

  int frames = 0;
  const auto start = std::chrono::steady_clock::now();
  // The stop condition is true on its fourth call, when frames is 3, so three frames go by.
  EXPECT_EQ(Host::Run(
                engine, [&] { return frames++ == 3; }, Pacing::RealTime),
            RunEnd::Done);
  ASSERT_EQ(display->waits.size(), 3u);
  for (const auto& latest : display->waits) EXPECT_LE(latest - start, 4 * kFramePeriod);

  frames = 0;
  EXPECT_EQ(Host::Run(
                engine, [&] { return frames++ == 3; }, Pacing::AsFastAsWorkArrives),
            RunEnd::Done);
  // The waits are not cleared between the runs, so 3 means that the second added none.
  EXPECT_EQ(display->waits.size(), 3u) << "a scripted run does not follow the display";
}

}  // namespace
}  // namespace Pelmora::Host
