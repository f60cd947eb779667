/*
 * Checks that one MainContextPump serves all holders on the same engine, so the main context is
 * drained once a frame however many parts need it. The tests take pumps directly, or through a
 * window and its web views, step the engine and count the drains.
 */
#include <gtest/gtest.h>

#include "platform/desktop/gtk/AppWindow.h"
#include "platform/desktop/gtk/MainContextPump.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/scene/Engine.h"
#include "support/WebPages.h"

namespace Pelmora::Platform::Desktop {
namespace {

// How many drains `frames` frames of `engine` run.
std::uint64_t DrainsOver(Engine& engine, int frames) {
  // The count belongs to the class, not to one pump, so only the difference over these frames says
  // anything.
  const std::uint64_t before = MainContextPump::DrainCount();
  for (int i = 0; i < frames; ++i) engine.Step();
  return MainContextPump::DrainCount() - before;
}

TEST(MainContextPump, HoldersOfOneEngineShareOnePumpAndEachEngineHasItsOwn) {
  Engine engine, other;
  auto first = MainContextPump::On(engine.OnBeforeFrame);
  auto second = MainContextPump::On(engine.OnBeforeFrame);
  EXPECT_EQ(first, second);
  EXPECT_EQ(DrainsOver(engine, 3), 3u);

  auto others = MainContextPump::On(other.OnBeforeFrame);
  EXPECT_NE(others, first);
  EXPECT_EQ(DrainsOver(other, 2), 2u);

  // The pump lives as long as someone holds it; letting go of one of two pointers must change
  // nothing.
  first.reset();
  EXPECT_EQ(DrainsOver(engine, 1), 1u) << "a holder is left";
  second.reset();
  EXPECT_EQ(DrainsOver(engine, 2), 0u) << "the last holder is gone";
}

TEST(MainContextPump, TheWindowAndItsWebViewsDrainTheContextOnceAFrame) {
  PELMORA_DISPLAY_OR_SKIP();
  Engine engine;
  auto room = SimulatedRoom::Default();
  auto window = AppWindow::Open(engine, *room, {});
  ASSERT_TRUE(window) << window.error();
  auto views = WebKitViewFactory::Open(engine.OnBeforeFrame, false);
  ASSERT_TRUE(views) << views.error();
  auto page = (*views)->Create();
  auto another = (*views)->Create();
  // The window and the web views all need the context, yet five frames must give five drains, not
  // a multiple.
  EXPECT_EQ(DrainsOver(engine, 5), 5u);

  window.value().reset();
  EXPECT_EQ(DrainsOver(engine, 2), 2u) << "the web views still move without the window";
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
