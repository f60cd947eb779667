/*
 * Checks how pressing for a screenshot hides overlays, runs a capture and brings the overlays
 * back, with the notice shown at the end. Each test builds a scene through the fixture, presses,
 * then steps engine frames until the capture has ended, because saving finishes only after further
 * frames. Results are read from the overlays' active flags, the capturer's counters and the
 * recorded toast.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/ProcessState.h"
#include "messages/Dict.h"
#include "platform/services/Toast.h"
#include "screenshots/Screenshotter.h"
#include "support/CaptureScene.h"

namespace Pelmora {
namespace {

using Platform::Object;

class ScreenshotterTest : public Testing::CaptureTest {
 protected:
  // Tests here change Dict::CurrentLanguage without putting it back, so process state is reset
  // both before and after each test.
  ScreenshotterTest() {
    ResetProcessState();
    engine.GetServices().toast = toast;
  }
  ~ScreenshotterTest() override { ResetProcessState(); }

  // A scene with overlays A (shown) and B (hidden) in the list to hide, and `extra` screenshotters.
  void Build(int screenshotters = 1, bool listAtwice = false) {
    // Load sets capturer before it calls this lambda and then steps one frame, so the pointers
    // stored here are ready when Build returns.
    Load([=, this](Platform::Scene& scene) {
      a = &scene.CreateRoot("A");
      b = &scene.CreateRoot("B");
      b->SetActive(false);
      for (int i = 0; i < screenshotters; ++i) {
        auto& s = scene.CreateRoot("Shooter" + std::to_string(i)).AddComponent<Screenshotter>();
        s.capturer = capturer;
        s.hide = {a, b};
        if (listAtwice) s.hide.emplace_back(a);
        shooters.push_back(&s);
      }
    });
  }

  std::shared_ptr<Platform::RecordingToast> toast = std::make_shared<Platform::RecordingToast>();
  Object* a = nullptr;
  Object* b = nullptr;
  std::vector<Screenshotter*> shooters;
};

TEST_F(ScreenshotterTest, OverlaysAreHiddenDuringTheCaptureAndComeBackAsTheyWere) {
  Build();
  shooters[0]->Screenshot();
  // No frame has run since the press, so this requires the hiding to happen within Screenshot
  // itself.
  EXPECT_FALSE(a->ActiveSelf());
  EXPECT_FALSE(b->ActiveSelf());
  ASSERT_TRUE(RunUntilSaved(1));
  EXPECT_TRUE(a->ActiveSelf());
  EXPECT_FALSE(b->ActiveSelf());
  EXPECT_EQ(capturer->SavedPaths().size(), 1u);
  EXPECT_TRUE(log.Contains("Screenshot captured."));
  EXPECT_EQ(toast->notices, std::vector<std::string>{"Screenshot saved in own Gallery."});
}

TEST_F(ScreenshotterTest, SecondPressDuringACaptureIsIgnoredSoNothingStaysHidden) {
  Build();
  shooters[0]->Screenshot();
  engine.Step();
  // A is hidden by now. Recording its state again would store it as hidden, and it would stay so
  // after the capture.
  shooters[0]->Screenshot();
  ASSERT_TRUE(RunUntilSaved(1));
  engine.RunFrames(3);
  EXPECT_TRUE(a->ActiveSelf());
  EXPECT_FALSE(b->ActiveSelf());
  EXPECT_EQ(capturer->CapturesEnded(), 1);
  EXPECT_FALSE(capturer->Capturing());
}

TEST_F(ScreenshotterTest, ObjectListedTwiceIsRecordedLastAsHidden) {
  Build(1, true);
  shooters[0]->Screenshot();
  ASSERT_TRUE(RunUntilSaved(1));
  // With the list {a, b, a}, the first entry finds A shown and the last finds it already hidden,
  // so the last record wins on restore.
  EXPECT_FALSE(a->ActiveSelf());
}

TEST_F(ScreenshotterTest, NoticeIsInTheCurrentLanguage) {
  Dict::CurrentLanguage = Language::NL;
  Build();
  shooters[0]->Screenshot();
  ASSERT_TRUE(RunUntilSaved(1));
  EXPECT_EQ(toast->notices, std::vector<std::string>{"Screenshot opgeslagen in eigen Galerij."});
}

TEST_F(ScreenshotterTest, GalleryThatCannotBeMadeGivesTheNotSavedNoticeInTheCurrentLanguage) {
  struct Case {
    Language language;
    const char* notice;
  } cases[] = {{Language::EN, "Screenshot not saved."}, {Language::NL, "Screenshot niet opgeslagen."}};
  Build();
  std::ofstream(temp.Path() / "file") << "x";
  capturer->folder = temp.Path() / "file" / "gallery";  // below a plain file
  for (const auto& c : cases) {
    Dict::CurrentLanguage = c.language;
    toast->notices.clear();
    // Failed captures count as ended too, so the loop waits for 1 and then 2. RunUntilSaved would
    // fail here, as no path is saved.
    const int ended = capturer->CapturesEnded();
    shooters[0]->Screenshot();
    ASSERT_TRUE(RunUntilEnded(ended + 1));
    EXPECT_EQ(toast->notices, std::vector<std::string>{c.notice});
  }
  EXPECT_TRUE(capturer->SavedPaths().empty());
  EXPECT_TRUE(a->ActiveSelf());  // the overlays come back all the same
  EXPECT_EQ(capturer->Errors().size(), 2u);

  capturer->folder = Gallery();  // a later capture that works says so again
  shooters[0]->Screenshot();
  // This waits for the third end, while only one file has been saved, so RunUntilSaved(3) would
  // not fit.
  ASSERT_TRUE(RunUntilEnded(capturer->CapturesEnded() + 1));
  EXPECT_EQ(toast->notices.back(), Dict::GetHumanReadable(Dict::Message::SCREENSHOT_SAVED_ANDROID));
}

TEST_F(ScreenshotterTest, OnlyTheLastStartedScreenshotterRestoresItsOverlays) {
  Build(2);
  shooters[0]->Screenshot();
  ASSERT_TRUE(RunUntilSaved(1));
  EXPECT_FALSE(a->ActiveSelf());  // the callback went to the second one, which hid nothing
  EXPECT_EQ(toast->notices.size(), 1u);

  // Either one can take the next picture once the capture has ended.
  for (Screenshotter* shooter : shooters) {
    // Read before the press: the values are 1 and then 2, so the waits are for 2 and 3 saved
    // files.
    const int ended = capturer->CapturesEnded();
    shooter->Screenshot();
    ASSERT_TRUE(RunUntilSaved(ended + 1));
  }
  EXPECT_EQ(capturer->SavedPaths().size(), 3u);
  EXPECT_FALSE(log.Contains("Screenshot already being taken."));
}

}  // namespace
}  // namespace Pelmora
