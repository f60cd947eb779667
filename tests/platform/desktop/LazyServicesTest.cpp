/*
 * Checks that the factory gives no web view before a placement is set, and that the placement then
 * decides whether the view has a window of its own. The second test needs a display and is skipped
 * without one.
 */
#include <gtest/gtest.h>

#include "platform/desktop/LazyServices.h"
#include "platform/desktop/webkit/WebKitViews.h"
#include "platform/scene/Engine.h"
#include "support/WebPages.h"

namespace Pelmora::Platform::Desktop {
namespace {

TEST(LazyServices, AWebViewShowsNowhereUntilTheRunSaysWhere) {
  Engine engine;
  LazyWebViewFactory views(engine.OnBeforeFrame);
  EXPECT_FALSE(views.Create());
}

TEST(LazyServices, WebViewsComeInTheirOwnWindowsOrForTheAppWindowAsTheRunPlacesThem) {
  PELMORA_DISPLAY_OR_SKIP();
  using Placement = LazyWebViewFactory::Placement;
  const struct {
    Placement placement;
    bool ownWindow;
  } cases[] = {{Placement::OwnWindows, true}, {Placement::InAppWindow, false}};
  for (const auto& c : cases) {
    Engine engine;
    LazyWebViewFactory views(engine.OnBeforeFrame);
    views.SetPlacement(c.placement);
    const auto first = views.Create();
    // The cast gives null both for no view and for a view of another kind, so the one assertion
    // covers both.
    const auto* view = dynamic_cast<const WebKitView*>(first.get());
    ASSERT_TRUE(view) << "placement " << static_cast<int>(c.placement);
    EXPECT_EQ(view->Window() != nullptr, c.ownWindow) << "placement " << static_cast<int>(c.placement);
  }
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
