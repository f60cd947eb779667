/*
 * Drives a whole desktop host through a simulated visitor who taps buttons and presses keys. Each
 * test starts a fresh host on its own data folder, acts through the visitor, and then reads the
 * scene, the frame number or the log to see what came of it.
 */
#include <gtest/gtest.h>

#include "app/screens/Screens.h"
#include "host/DesktopHost.h"
#include "host/Visitor.h"
#include "platform/core/Log.h"
#include "support/TempFolder.h"

namespace Pelmora::Host {
namespace {

class VisitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostOptions options;
    options.dataDir = temp.Path();
    options.logLevel = Platform::LogLevel::Error;
    auto started = DesktopHost::Start(options);
    ASSERT_TRUE(started) << started.error();
    host = std::move(*started);
    visitor = std::make_unique<Visitor>(*host, 20);
    ASSERT_TRUE(visitor->Start());
  }

  Testing::TempFolder temp;
  // Members are destroyed in reverse order: the visitor goes before the host it was built on, and
  // the host before the folder holding its data.
  std::unique_ptr<DesktopHost> host;
  std::unique_ptr<Visitor> visitor;
};

TEST_F(VisitorTest, ATapOnATileTapsItOnceAndReturnsWithTheSceneItLeadsToLaidOut) {
  // Capturing begins after SetUp, so the history line counted below comes from the tap and not
  // from starting up.
  Platform::LogCapture log;
  ASSERT_TRUE(visitor->TapButton(SceneObjects::kFavouritesButton));
  EXPECT_EQ(visitor->Screen().SceneName(), host->Config().settings.favouritesScene);
  EXPECT_TRUE(host->GetEngine().SceneSettled());
  EXPECT_TRUE(visitor->Screen().FavouriteRows().has_value()) << "the list is there, not still coming";
  int goes = 0;
  for (const auto& line : log.Texts()) goes += line.find("entries in History.") != std::string::npos;
  EXPECT_EQ(goes, 1) << "one tap, one step in the history";
}

TEST_F(VisitorTest, ATapOnAButtonThatDoesNotShowIsRefusedAndChangesNothing) {
  // An unchanged frame number shows that the refusal comes at once, without running frames to wait
  // for the button.
  const auto frame = host->GetEngine().FrameNumber();
  EXPECT_FALSE(visitor->TapButton(SceneObjects::kScreenshotButton));  // the AR view's, not here
  EXPECT_EQ(host->GetEngine().FrameNumber(), frame);
  EXPECT_EQ(visitor->Screen().SceneName(), host->Config().settings.startScene);
}

TEST_F(VisitorTest, AKeyIsTakenInAndWhatItAsksForCarriedOut) {
  // Leaves the start scene first, so that Back has a scene to return to.
  ASSERT_TRUE(visitor->TapButton(SceneObjects::kFavouritesButton));
  EXPECT_TRUE(visitor->PressKey(Platform::Key::Back));
  EXPECT_EQ(visitor->Screen().SceneName(), host->Config().settings.startScene);
}

}  // namespace
}  // namespace Pelmora::Host
