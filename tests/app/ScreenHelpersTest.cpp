/*
 * Builds small scenes in the engine's catalogue and steps them frame by frame against simulated
 * services, checking how screen orientation, scene changes and video endings play out. The
 * fixture's room and screen are shared by the scenes a test loads, so an orientation set in one
 * scene is still there when the next is built. A requested scene change takes effect in a later
 * step, which is why the checks follow a step. Input and decoder events are likewise queued first
 * and seen by the step after. AppController::history is static and tells whether a change was
 * recorded.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/ResetScreenOrientationThen.h"
#include "app/SceneSwitcher.h"
#include "app/ScreenController.h"
#include "app/VideoController.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "platform/services/Video.h"

namespace Pelmora {
namespace {

using Platform::Key;
using Platform::ScreenOrientation;
using Platform::Vector2;

struct ScreenHelpersTest : Testing::AppTest {
  ScreenHelpersTest() {
    // The room comes first because the screen is built on it: turning the screen also changes the
    // room camera's size and field of view.
    room = Platform::Desktop::SimulatedRoom::Default();
    screen = std::make_shared<Platform::Desktop::SimulatedScreen>(room);
    engine.GetServices().screen = screen;
  }
  // A scene with an app controller and, when `orientation` is given, a screen controller.
  void AddScene(const std::string& name, std::optional<ScreenOrientation> orientation,
                std::function<void(Platform::Scene&)> more = nullptr) {
    // Captured by value, since the builder runs when the scene is loaded, long after this call's
    // arguments are gone.
    engine.Catalogue().Add(name, [=](Platform::Scene& scene) {
      Testing::BuildAppScene(scene);
      // Created before `more` runs, so `more` can look the ScreenController up in the scene.
      if (orientation) scene.CreateRoot("Screen").AddComponent<ScreenController>().screenOrientation = *orientation;
      if (more) more(scene);
    });
  }
  // Needs a loaded scene that has an AppController. The reference belongs to that scene, so fetch
  // it again after a change.
  AppController& Controller() { return *engine.CurrentScene()->FindComponent<AppController>(); }

  std::shared_ptr<Platform::Desktop::SimulatedRoom> room;
  std::shared_ptr<Platform::Desktop::SimulatedScreen> screen;
};

TEST_F(ScreenHelpersTest, LandscapeSwapsTheScreenAndTheRoomCameraKeepsItsFocalLength) {
  const float focal = room->camera.Focal();
  screen->SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(screen->Width(), 1920);
  EXPECT_EQ(screen->Height(), 1080);
  EXPECT_EQ(room->camera.screenSize, (Vector2{1920, 1080}));
  EXPECT_NEAR(room->camera.Focal(), focal, 0.01f);
  // The same focal length over fewer rows means a smaller angle: 960 / tan(30°) is about 1663
  // pixels, and 2 · atan(540 / 1663) is about 36 degrees.
  EXPECT_LT(room->camera.verticalFieldOfView, 60.0f);
  // From one landscape to the other nothing turns; back to portrait all is as it was.
  screen->SetOrientation(ScreenOrientation::LandscapeRight);
  EXPECT_EQ(screen->Width(), 1920);
  screen->SetOrientation(ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(room->camera.screenSize, (Vector2{1080, 1920}));
  EXPECT_NEAR(room->camera.verticalFieldOfView, 60.0f, 1e-3f);
}

TEST_F(ScreenHelpersTest, SceneForcingLandscapeGivesBackTheOrientationBeforeItWhileTornDown) {
  AddScene("Before", std::nullopt);
  AddScene("Wide", ScreenOrientation::LandscapeLeft);
  // Upside down rather than plain portrait, so that giving back the stored orientation can be told
  // from a reset to Portrait.
  screen->SetOrientation(ScreenOrientation::PortraitUpsideDown);
  engine.LoadScene("Before");
  engine.Step();

  Controller().GoTo(std::string("Wide"));
  engine.Step();  // the change
  engine.Step();  // the new scene's first frame
  EXPECT_EQ(screen->Orientation(), ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(screen->Width(), 1920);
  auto* wide = engine.CurrentScene()->FindComponent<ScreenController>();
  EXPECT_EQ(wide->originalScreenOrientation, ScreenOrientation::PortraitUpsideDown);

  // Restored during the teardown, before the next scene is built.
  std::optional<ScreenOrientation> seenWhileBuilding;
  // The builder runs inside the step that changes scenes, so it records the orientation between
  // the old scene's teardown and the new one's first frame. Had it not run, the optional would be
  // empty and the comparison below would fail.
  engine.Catalogue().Add("Plain", [&](Platform::Scene& scene) {
    seenWhileBuilding = screen->Orientation();
    Testing::BuildAppScene(scene);
  });
  Controller().LoadScene(std::string("Plain"));
  engine.Step();
  EXPECT_EQ(seenWhileBuilding, ScreenOrientation::PortraitUpsideDown);
  EXPECT_EQ(screen->Width(), 1080);
}

TEST_F(ScreenHelpersTest, ResetThenDoItCoversForAboutOneFrameThenRunsOnDone) {
  int done = 0;
  AddScene("Wide", ScreenOrientation::LandscapeRight, [&](Platform::Scene& scene) {
    auto& cover = scene.CreateRoot("Cover");
    auto& root = scene.CreateRoot("Reset");
    auto& reset = root.AddComponent<ResetScreenOrientationThen>();
    reset.screenController = scene.FindComponent<ScreenController>();
    reset.showDuringTransition = &cover;
    // Connected and dropped at once, so it must not count: were it still listening, one reset
    // would raise `done` by two.
    reset.OnDone.AddListener([&] { ++done; }).Disconnect();  // runtime listeners are not scene actions
    // Only gives the action a component to be bound to; its own switching plays no part here.
    auto& counter = root.AddComponent<SceneSwitcher>();
    reset.OnDone.Add<SceneSwitcher>(counter, [&](SceneSwitcher&) { ++done; });
  });
  engine.LoadScene("Wide");
  engine.Step();
  auto* cover = engine.CurrentScene()->Find("Cover");
  EXPECT_FALSE(cover->ActiveSelf());
  EXPECT_EQ(screen->Orientation(), ScreenOrientation::LandscapeRight);

  engine.CurrentScene()->FindComponent<ResetScreenOrientationThen>()->ResetThenDoIt();
  // The turn and the cover happen inside the call itself; only the actions wait for a frame.
  EXPECT_EQ(screen->Orientation(), ScreenOrientation::Portrait);
  EXPECT_TRUE(cover->ActiveSelf());
  EXPECT_EQ(done, 0);
  engine.Step();
  EXPECT_FALSE(cover->ActiveSelf());
  EXPECT_EQ(done, 1);
  engine.RunFrames(5);
  EXPECT_EQ(done, 1);

  // Each call its own wait: two calls run the actions twice.
  auto* reset = engine.CurrentScene()->FindComponent<ResetScreenOrientationThen>();
  // At 60 frames a second 0.05 s is three frames: after one step the cover is still up, and after
  // three more both waits have run out, taking `done` from 1 to 3.
  reset->delay = 0.05f;
  reset->ResetThenDoIt();
  reset->ResetThenDoIt();
  engine.Step();
  EXPECT_TRUE(cover->ActiveSelf());
  engine.RunFrames(3);
  EXPECT_EQ(done, 3);
}

TEST_F(ScreenHelpersTest, SceneSwitcherMovesOnAtAReleasedKeyOrALiftedFingerAndLeavesTheHistory) {
  const auto addSwitcher = [](Key key) {
    // The key is copied because the returned builder outlives this call.
    return [key](Platform::Scene& scene) {
      auto& switcher = scene.CreateRoot("Switch").AddComponent<SceneSwitcher>();
      switcher.targetScene = "Next";
      switcher.keyCode = key;
    };
  };
  AddScene("Splash", std::nullopt, addSwitcher(Key::Space));
  AddScene("Return", std::nullopt, addSwitcher(Key::Return));
  AddScene("Next", std::nullopt);

  struct Case {
    const char* scene;
    std::function<void(Platform::Input&)> act;
    bool switches;
  };
  const Case cases[] = {
      {"Splash", [](Platform::Input& in) { in.QueueKeyUp(Key::Space); }, true},
      {"Splash", [](Platform::Input& in) { in.QueueKeyDown(Key::Space); }, false},
      {"Splash", [](Platform::Input& in) { in.QueueKeyUp(Key::Return); }, false},
      {"Return", [](Platform::Input& in) { in.QueueKeyUp(Key::Return); }, true},
      {"Splash",
       [](Platform::Input& in) {
         in.Press(0, {900, 100});
       },
       false},
      // A finger lifted anywhere, even in the same frame it went down.
      {"Splash",
       [](Platform::Input& in) {
         in.Press(0, {900, 100});
         in.Release(0, {900, 100});
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene));
    engine.LoadScene(c.scene);
    engine.Step();
    c.act(engine.GetInput());
    // More frames than a change needs, so that the cases expecting no switch have had time to go
    // wrong.
    engine.RunFrames(3);
    EXPECT_EQ(engine.CurrentSceneName(), c.switches ? "Next" : c.scene);
    EXPECT_TRUE(AppController::history.empty());
    // Lets go of what the case may have left held, a finger or Space, so that it cannot act in the
    // next one. The released key may itself move Splash on, which does no harm as the next case
    // loads its own scene.
    engine.GetInput().Cancel(0);
    engine.GetInput().QueueKeyUp(Key::Space);
    engine.Step();
  }
}

TEST_F(ScreenHelpersTest, ReloadLoadsTheCurrentSceneAgainWithoutHistory) {
  AddScene("Splash", std::nullopt,
           [](Platform::Scene& scene) { scene.CreateRoot("Switch").AddComponent<SceneSwitcher>(); });
  AddScene("Other", std::nullopt);
  engine.LoadScene("Other");
  engine.Step();
  // GoTo puts "Other" in the history, so a reload that added or removed an entry would show.
  Controller().GoTo(std::string("Splash"));
  engine.Step();
  // Drops the lines of the earlier loads, so that the first two left are the reload's own.
  log.Clear();
  auto* first = engine.CurrentScene();
  engine.CurrentScene()->FindComponent<SceneSwitcher>()->Reload();
  engine.Step();
  EXPECT_NE(engine.CurrentScene(), first);
  EXPECT_EQ(engine.CurrentSceneName(), "Splash");
  EXPECT_EQ(AppController::history, (std::vector<std::string>{"Other"}));
  const auto lines = log.Texts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Destroying current scene.");
  EXPECT_EQ(lines[1], "Loading scene: Splash");
}

// A decoder that reaches its end, fails or shows its first picture when the test says so.
struct ScriptedVideo final : Platform::VideoStream {
  // The pointers lead into the ScriptedVideos that opened the stream, which must therefore outlive
  // it.
  ScriptedVideo(int* ends, std::optional<std::string>* error, bool* picture)
      : ends(ends), error(error), picture(picture) {}
  void Prepare() override {}
  void Play() override {}
  void Pause() override {}
  void SetLooping(bool) override {}
  void SetMuted(bool) override {}
  Update Poll() override {
    Update update;
    update.prepared = true;
    // Each event is taken out as it is reported, so one set by the test reaches exactly one poll.
    update.endsReached = std::exchange(*ends, 0);
    update.error = std::exchange(*error, std::nullopt);
    if (std::exchange(*picture, false))
      update.frame = std::make_shared<Platform::Texture>(Platform::Texture{2, 2, std::vector<std::uint8_t>(16)});
    return update;
  }
  int* ends;
  std::optional<std::string>* error;
  bool* picture;
};
struct ScriptedVideos final : Platform::VideoService {
  // Path and flag are ignored. Streams opened from one service share its events, and whichever
  // polls first takes them.
  std::unique_ptr<Platform::VideoStream> Open(const std::filesystem::path&, bool) override {
    return std::make_unique<ScriptedVideo>(&ends, &error, &picture);
  }
  int ends = 0;
  std::optional<std::string> error;
  bool picture = false;
};

TEST_F(ScreenHelpersTest, VideoControllerRunsItsActionsAtEveryEndOfTheVideo) {
  auto videos = std::make_shared<ScriptedVideos>();
  engine.GetServices().video = videos;
  int finished = 0;
  AddScene("Splash", std::nullopt, [&](Platform::Scene& scene) {
    auto& root = scene.CreateRoot("Video");
    root.AddComponent<Platform::VideoPlayer>().playOnAwake = true;
    auto& controller = root.AddComponent<VideoController>();
    controller.onFinishedPlaying.Add<VideoController>(controller, [&](VideoController&) { ++finished; });
  });
  engine.LoadScene("Splash");
  engine.RunFrames(2);
  EXPECT_EQ(finished, 0);
  videos->ends = 1;
  engine.Step();
  EXPECT_EQ(finished, 1);
  // Quiet frames after the first end: if that end were reported again, the count below would pass
  // 2.
  engine.RunFrames(3);
  videos->ends = 1;
  engine.Step();
  EXPECT_EQ(finished, 2);
}

// A splash that cannot play must not hold the app on it: its failure, or no picture by the
// start time-out, counts as its end, once, with one warning.
TEST_F(ScreenHelpersTest, VideoControllerGoesOnOnceWhenTheVideoFailsOrShowsNoPictureInTime) {
  struct Case {
    const char* what;
    bool service;
    int failAtFrame;  // -1: never
    bool picture;
    int finishedAtFrame;  // -1: not within five seconds
  };
  const Case cases[] = {
      {"the decoder fails", true, 30, false, 31},
      {"no video service", false, -1, false, 1},
      {"no picture comes", true, -1, false, 150},
      {"the picture comes at once", true, -1, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    log.Clear();
    auto videos = std::make_shared<ScriptedVideos>();
    videos->picture = c.picture;
    engine.GetServices().video = c.service ? videos : nullptr;
    // Declared outside the loop so that the action can read the frame it runs in.
    int finished = 0, finishedAt = -1, frame = 0;
    AddScene("Splash", std::nullopt, [&](Platform::Scene& scene) {
      auto& root = scene.CreateRoot("Video");
      root.AddComponent<Platform::VideoPlayer>().playOnAwake = true;
      auto& controller = root.AddComponent<VideoController>();
      controller.startTimeout = 2.5;
      controller.onFinishedPlaying.Add<VideoController>(controller, [&](VideoController&) {
        // Keeps the frame of the first call only, while the count goes on and gives away a second
        // one.
        if (++finished == 1) finishedAt = frame;
      });
    });
    engine.LoadScene("Splash");
    // 300 frames are five seconds, twice the time-out of 2.5 s (150 frames), which leaves room for
    // an unwanted second ending to appear.
    for (frame = 0; frame < 300; ++frame) {
      // Set before the step, so that this same frame's poll can report it; -1 matches no frame.
      if (frame == c.failAtFrame) videos->error = "the stream is broken";
      engine.Step();
    }
    EXPECT_EQ(finished, c.finishedAtFrame < 0 ? 0 : 1);
    if (c.finishedAtFrame >= 0) {
      // One frame of slack either way, as the exact frame depends on when the scene starts and the
      // order of updates within a step.
      EXPECT_NEAR(finishedAt, c.finishedAtFrame, 1);
    }
    EXPECT_EQ(log.Texts(Platform::LogLevel::Warning).size(), c.finishedAtFrame < 0 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace Pelmora
