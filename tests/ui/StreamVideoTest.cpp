/*
 * Drives StreamVideo with a fake decoder that becomes ready after a chosen number of polls and
 * writes down the calls it gets. The fixture puts the fake service into the engine, a test sets
 * framesToPrepare before loading the scene, and then counts frames against the one-second wait.
 * The shared call list shows the order of prepare, play and sound.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/services/Video.h"
#include "ui/StreamVideo.h"

namespace Pelmora {
namespace {

// A decoder whose first picture is ready after a number of frames.
struct SlowVideo final : Platform::VideoStream {
  SlowVideo(int framesToPrepare, std::vector<std::string>* calls) : left(framesToPrepare), calls(calls) {}
  void Prepare() override { calls->push_back("prepare"); }
  void Play() override { calls->push_back("play"); }
  void Pause() override {}
  void SetLooping(bool) override {}
  void SetMuted(bool muted) override {
    // Only a change from muted to unmuted is written down, so repeated calls with false leave one
    // entry.
    if (!muted && !unmuted) calls->push_back("sound");
    unmuted = !muted;
  }
  Update Poll() override {
    Update update;
    // With left at 30, the first 29 polls come back empty and the 30th is prepared; with 0 the
    // first poll already is.
    if (left > 0 && --left > 0) return update;
    update.prepared = true;
    // The picture goes out once; 4 x 2 pixels of four bytes make the 32.
    if (!sent) update.frame = std::make_shared<Platform::Texture>(Platform::Texture{4, 2, std::vector<std::uint8_t>(32)});
    sent = true;
    return update;
  }
  int left;
  std::vector<std::string>* calls;
  bool sent = false;
  bool unmuted = false;
};
struct SlowVideos final : Platform::VideoService {
  std::unique_ptr<Platform::VideoStream> Open(const std::filesystem::path&, bool) override {
    // The stream keeps a pointer to this list, so the service must outlive it.
    return std::make_unique<SlowVideo>(framesToPrepare, &calls);
  }
  int framesToPrepare = 0;
  std::vector<std::string> calls;
};

struct StreamVideoTest : Testing::AppTest {
  StreamVideoTest() {
    engine.GetServices().video = videos;
    engine.Catalogue().Add("Video", [](Platform::Scene& scene) {
      auto& root = scene.CreateRoot("Video");
      auto& stream = root.AddComponent<StreamVideo>();
      stream.rawImage = &root.AddComponent<Platform::RawImage>();
      stream.audioSource = &root.AddComponent<Platform::AudioSource>();
      stream.videoPlayer = &root.AddComponent<Platform::VideoPlayer>();
      stream.videoPlayer->audioOutput = stream.audioSource;
    });
  }
  Platform::RawImage& Image() { return *engine.CurrentScene()->FindComponent<Platform::RawImage>(); }
  std::shared_ptr<SlowVideos> videos = std::make_shared<SlowVideos>();
};

TEST_F(StreamVideoTest, APlayerNotPreparedAtOnceGetsOneSecondThenPlaysWithItsSound) {
  videos->framesToPrepare = 30;  // half a second at 60 frames a second
  engine.LoadScene("Video");
  engine.Step();
  EXPECT_EQ(videos->calls, (std::vector<std::string>{"prepare"}));
  // That makes 59 frames, just short of a second: the decoder has been ready since about frame 30,
  // yet no picture may show.
  engine.RunFrames(58);
  EXPECT_FALSE(Image().texture);
  engine.RunFrames(3);
  ASSERT_TRUE(Image().texture);
  EXPECT_EQ(Image().texture->width, 4);
  engine.Step();
  EXPECT_EQ(videos->calls, (std::vector<std::string>{"prepare", "play", "sound"}));
}

TEST_F(StreamVideoTest, APlayerStillNotPreparedAfterTheSecondPlaysWithoutAPicture) {
  videos->framesToPrepare = 1000;
  engine.LoadScene("Video");
  engine.RunFrames(62);
  EXPECT_FALSE(Image().texture);
  EXPECT_EQ(videos->calls.size(), 3u);
  EXPECT_EQ(videos->calls[1], "play");
}

}  // namespace
}  // namespace Pelmora
