/*
 * Plays real files through GstVideoService inside an Engine and checks what a VideoPlayer reports:
 * prepared, playing, end reached, error and texture. The fixture installs the service and
 * AddPlayer loads a scene with one player, after which RunUntil steps the engine while GStreamer
 * decodes on its own threads. Results therefore show up only as frames are run, never straight
 * after a call to the player. The last test puts in a paced service and measures real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/core/Log.h"
#include "platform/desktop/gstreamer/GstVideoService.h"
#include "platform/desktop/gstreamer/Gstreamer.h"
#include "platform/scene/Engine.h"
#include "platform/services/VideoPlayer.h"

namespace Pelmora::Platform::Desktop {
namespace {

const std::filesystem::path kSplash = std::filesystem::path(PELMORA_ASSET_DIR) / "splash.ogv";

// The decoder runs on GStreamer's own threads, on no clock the test can drive: frames run
// until `done` holds or `seconds` of real time have passed.
bool RunUntil(Engine& engine, const std::function<bool()>& done, double seconds = 20) {
  // The steady clock is used so that a change of the system time cannot shorten or stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    engine.Step();
    if (done()) return true;
    // Gives the decoder threads time to work instead of spinning through frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

class GstVideoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto started = EnsureGStreamer(); !started) GTEST_SKIP() << started.error();
    // The tests share an unpaced service; the test of pacing replaces it before loading its scene.
    engine.GetServices().video = std::make_shared<GstVideoService>(GstVideoService::Options{.paced = false});
  }
  // A player for `file` on a scene of its own, counting its ends.
  VideoPlayer& AddPlayer(const std::filesystem::path& file, bool looping) {
    // The file and the flag are captured by value, because the catalogue keeps this function and
    // runs it when the scene is loaded. Only the fixture is reached by pointer, for its counters.
    engine.Catalogue().Add("Video", [=, this](Scene& scene) {
      auto& player = scene.CreateRoot("Video").AddComponent<VideoPlayer>();
      player.url = file;
      player.isLooping = looping;
      ends = player.OnEndReached.Subscribe([this] {
        ++endCount;
        ++endsThisFrame;
      });
    });
    // With a scene running, the change is carried out in the next frame.
    const bool running = engine.CurrentScene() != nullptr;
    engine.LoadScene("Video");
    if (running) engine.Step();
    // A test may add several players in turn, so each one starts counting from zero.
    endCount = endsThisFrame = 0;
    return *engine.CurrentScene()->FindComponent<VideoPlayer>();
  }

  Engine engine;
  LogCapture log;
  // Declared after the engine and so destroyed before it, while the player it is connected to
  // still exists.
  ScopedConnection ends;
  int endCount = 0;
  // Grows with each end until a test sets it back to zero; only the looping test reads it frame by
  // frame.
  int endsThisFrame = 0;
};

TEST_F(GstVideoServiceTest, TheSplashPreparesItsFirstPictureThenReachesItsEndOnce) {
  VideoPlayer& player = AddPlayer(kSplash, false);
  player.Prepare();
  // Preparing is not done within the call; it completes in a later frame.
  EXPECT_FALSE(player.IsPrepared());
  ASSERT_TRUE(RunUntil(engine, [&] { return player.IsPrepared(); }));
  auto texture = player.OutputTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width, 270);
  EXPECT_EQ(texture->height, 480);
  EXPECT_EQ(texture->rgba.size(), 270u * 480u * 4u);
  EXPECT_EQ(texture->rgba[3], 255);
  engine.RunFrames(10);
  EXPECT_EQ(endCount, 0);  // prepared is not playing

  player.Play();
  ASSERT_TRUE(RunUntil(engine, [&] { return endCount > 0; }));
  // The condition never holds, so this simply runs frames for 0.3 seconds, time in which a second
  // end would be counted.
  RunUntil(
      engine, [] { return false; }, 0.3);
  EXPECT_EQ(endCount, 1);
  EXPECT_FALSE(player.IsPlaying());
  // The same texture all along, its pixels replaced by each picture.
  EXPECT_EQ(player.OutputTexture(), texture);
  EXPECT_FALSE(player.Error());
}

TEST_F(GstVideoServiceTest, ALoopingVideoReachesItsEndAtEveryLoopPointOneAtATime) {
  VideoPlayer& player = AddPlayer(kSplash, true);
  player.Play();
  int mostInOneFrame = 0;
  ASSERT_TRUE(RunUntil(engine, [&] {
    // The condition is checked once after each step, so reading and clearing the counter here
    // gives the ends of that single frame. Without the clearing it would add up to 3 over the run.
    mostInOneFrame = std::max(mostInOneFrame, std::exchange(endsThisFrame, 0));
    return endCount >= 3;
  }));
  EXPECT_EQ(mostInOneFrame, 1);
  EXPECT_TRUE(player.IsPlaying());
}

TEST_F(GstVideoServiceTest, AFileThatIsNoVideoGivesOneWarningAndNoEnd) {
  for (const std::filesystem::path& file :
       {std::filesystem::path("/nonexistent/splash.ogv"), std::filesystem::path(PELMORA_ASSET_DIR) / "pelmora.json"}) {
    SCOPED_TRACE(file.string());
    // The log lives as long as the fixture, so the first file's warning would otherwise be counted
    // for the second.
    log.Clear();
    VideoPlayer& player = AddPlayer(file, false);
    player.Play();
    ASSERT_TRUE(RunUntil(engine, [&] { return player.Error().has_value(); }));
    // Leaves time for a repeated warning or a stray end to turn up before they are counted.
    RunUntil(
        engine, [] { return false; }, 0.1);
    EXPECT_EQ(endCount, 0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(log.Texts(LogLevel::Error).empty());
    const auto warnings = log.Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    // Position 0 means that the text starts with these words; the reason after them is left open.
    EXPECT_EQ(warnings[0].rfind("The video cannot be played: ", 0), 0u);
  }
}

TEST_F(GstVideoServiceTest, APacedVideoWithSoundKeepsToTheClockWithOrWithoutASoundServer) {
  // Default options, unlike the fixture's service. The pointer is kept to open another video and
  // to ask about sound output below.
  auto service = std::make_shared<GstVideoService>();
  engine.GetServices().video = service;
  engine.Catalogue().Add("Video", [](Scene& scene) {
    auto& root = scene.CreateRoot("Video");
    auto& audio = root.AddComponent<AudioSource>();
    auto& player = root.AddComponent<VideoPlayer>();
    player.url = kSplash;
    player.audioOutput = &audio;
  });
  engine.LoadScene("Video");
  auto& player = *engine.CurrentScene()->FindComponent<VideoPlayer>();
  // Connected after loading but before Play, so the end cannot be missed.
  ends = player.OnEndReached.Subscribe([this] { ++endCount; });
  const auto start = std::chrono::steady_clock::now();
  player.Play();
  engine.CurrentScene()->FindComponent<AudioSource>()->Play();
  ASSERT_TRUE(RunUntil(engine, [&] { return endCount > 0; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The margin of 0.2 seconds allows for an end reported slightly early, but not for a video that
  // runs as fast as it decodes.
  EXPECT_GE(seconds, 1.8);  // the splash lasts two seconds
  EXPECT_FALSE(player.Error());
  // Without a sound server, one warning however many videos play.
  service->Open(kSplash, true);
  const auto warnings = log.Texts(LogLevel::Warning);
  EXPECT_EQ(warnings.size(), service->HasSoundOutput() ? 0u : 1u);
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
