/*
 * Checks how queued finger events become one touch phase per finger and frame, and how the engine
 * orders its hooks and recognises taps. The Input tests queue presses, moves and releases and then
 * call ApplyQueued, each call standing for one frame. The Engine tests use Step, which applies the
 * input and runs the hooks and the queued work.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/Engine.h"
#include "platform/scene/Input.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {
namespace {

// Lists the phase of the first touch over a number of frames. Frames without a touch add nothing,
// so the list can be shorter than `frames`.
std::vector<TouchPhase> PhasesOverFrames(Input& input, int frames) {
  std::vector<TouchPhase> seen;
  for (int i = 0; i < frames; ++i) {
    input.ApplyQueued();
    if (input.TouchCount() > 0) seen.push_back(input.GetTouch(0).phase);
  }
  return seen;
}

TEST(Input, PressAndReleaseBetweenTwoFramesStillGiveBeganThenEnded) {
  Input input;
  input.Press(0, {10, 20});
  input.Release(0, {12, 20});
  // Two phases from three frames: the release waits for the second frame, and the third has no
  // touch left.
  EXPECT_EQ(PhasesOverFrames(input, 3), (std::vector{TouchPhase::Began, TouchPhase::Ended}));
}

TEST(Input, HeldTouchIsStationaryUntilItMovesOrIsReleased) {
  Input input;
  input.Press(0, {10, 20});
  input.ApplyQueued();
  // The first call gives Began, the second finds nothing new and turns it into Stationary.
  input.ApplyQueued();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);

  input.MoveTo(0, {30, 20});
  input.MoveTo(0, {40, 25});
  input.ApplyQueued();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).position.x, 40);  // moves in one frame end where the last one did
  input.ApplyQueued();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.GetTouch(0).position.y, 25);

  input.Release(0, {41, 25});
  // The release comes at x 41 after a move to 40, yet there is no Moved before Ended, and the
  // touch is gone one frame later.
  EXPECT_EQ(PhasesOverFrames(input, 2), (std::vector{TouchPhase::Ended}));
}

TEST(Input, FingersChangeIndependentlyAndASecondPressEndsTheFirstTouch) {
  Input input;
  input.Press(0, {1, 1});
  input.Press(1, {2, 2});
  // Only finger 0 has a second event waiting, so in the next frame it ends while finger 1 is
  // merely held.
  input.Release(0, {1, 1});
  input.ApplyQueued();
  ASSERT_EQ(input.TouchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
  input.ApplyQueued();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Stationary);

  input.Press(1, {5, 5});  // finger 1 never came up
  input.ApplyQueued();
  ASSERT_EQ(input.TouchCount(), 1);
  // GetTouch takes a place in the list, not a finger number: finger 0 has gone, so finger 1 is now
  // at 0.
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  input.ApplyQueued();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).position.x, 5);
}

TEST(Engine, FrameHooksRunBeforeDeliveredWorkAndAfterTheFrame) {
  Engine engine;
  engine.LoadScene("Empty");
  std::vector<std::string> order;
  auto before = engine.OnBeforeFrame.Subscribe([&] {
    order.push_back("before");
    // Posted from inside the hook and still delivered in the same step, ahead of the after-frame
    // hook.
    engine.Queue().Post([&] { order.push_back("delivered"); });
  });
  auto after = engine.OnAfterFrame.Subscribe([&] { order.push_back("after"); });
  engine.Step();
  EXPECT_EQ(order, (std::vector<std::string>{"before", "delivered", "after"}));
  (void)before;
  (void)after;
}

// A button in a list moves with the rows a finger drags: the finger may end on it again, but
// once carried off where it went down it is a drag and no tap.
TEST(Engine, AFingerReleasedOnTheButtonItPressedTapsItOnlyIfItNeverWentFarFromWhereItWentDown) {
  Engine engine;
  int taps = 0;
  Button* button = nullptr;
  engine.Catalogue().Add("One", [&](Scene& scene) {
    button = &scene.CreateRoot("Button").AddComponent<Button>();
    button->screenRect = Rect{0, 0, 400, 400};
  });
  engine.LoadScene("One");
  auto counted = button->onClick.AddListener([&] { ++taps; });
  // One step per point, so each point is seen in a frame of its own; queued together, moves would
  // merge into the last. The path needs at least one point.
  auto touch = [&](std::vector<Vector2> path) {
    engine.GetInput().Press(0, path.front());
    engine.Step();
    for (std::size_t i = 1; i < path.size(); ++i) {
      engine.GetInput().MoveTo(0, path[i]);
      engine.Step();
    }
    engine.GetInput().Release(0, path.back());
    engine.Step();
  };
  const float slop = Engine::kTapSlop;
  // Every point lies inside the 400 by 400 button, so distance alone decides. The last path ends 0
  // away from its start but went 180 away, so the farthest point counts, not the final one.
  for (const auto& [path, tapped] : std::vector<std::pair<std::vector<Vector2>, int>>{
           {{{200, 200}}, 1},
           {{{200, 200}, {200 + slop - 1, 200}}, 1},
           {{{200, 200}, {200, 380}, {200, 200 + slop + 1}}, 0},  // dragged, and back a little
           {{{200, 200}, {200, 380}, {200, 200}}, 0},             // back where it went down
       }) {
    taps = 0;
    touch(path);
    EXPECT_EQ(taps, tapped) << path.size() << " points, ending at " << path.back().y;
  }
}

}  // namespace
}  // namespace Pelmora::Platform
