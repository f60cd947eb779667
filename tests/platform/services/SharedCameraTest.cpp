#include <gtest/gtest.h>

#include "platform/services/SharedCamera.h"

namespace Pelmora::Platform {
namespace {

// A source with `ready` frames waiting, numbered from 1 in each run; records its starts and stops.
struct CountingSource final : CameraSource {
  void Start() override {
    ++starts;
    state = CameraState::Running;
    next = 1;
  }
  void Stop() override {
    ++stops;
    state = CameraState::Idle;
  }
  std::optional<CameraFrame> TakeFrame() override {
    if (state != CameraState::Running || ready == 0) return std::nullopt;
    --ready;
    CameraFrame frame;
    frame.width = frame.height = 1;
    frame.pixels = {0, 0, 0, 255};
    frame.number = next++;
    return frame;
  }
  CameraState State() const override { return state; }
  std::string Error() const override { return {}; }

  int starts = 0, stops = 0, ready = 0;
  std::uint64_t next = 1;
  CameraState state = CameraState::Idle;
};

std::optional<std::uint64_t> Number(CameraSource& tap) {
  auto frame = tap.TakeFrame();
  return frame ? std::optional(frame->number) : std::nullopt;
}

struct Feed {
  explicit Feed(bool everyFrame) {
    auto owned = std::make_unique<CountingSource>();
    source = owned.get();
    shared = std::make_shared<SharedCamera>(std::move(owned), everyFrame);
  }
  CountingSource* source;
  std::shared_ptr<SharedCamera> shared;
};

TEST(SharedCameraTest, OneSourceRunsWhileAnyTapRunsAndEachTapSeesEachPictureOnce) {
  Feed feed(false);
  auto decoder = feed.shared->Tap(true);
  auto preview = feed.shared->Tap(false);
  preview->Start();
  decoder->Start();
  EXPECT_EQ(feed.source->starts, 1);
  EXPECT_EQ(decoder->State(), CameraState::Running);

  feed.source->ready = 1;
  EXPECT_EQ(Number(*decoder), 1u);
  EXPECT_EQ(Number(*preview), 1u);  // the same picture, not taken away
  EXPECT_EQ(Number(*preview), std::nullopt);
  EXPECT_EQ(Number(*decoder), std::nullopt);
  // A live feed: whoever asks first advances it, and the other gets that newest picture.
  feed.source->ready = 2;
  EXPECT_EQ(Number(*preview), 2u);
  EXPECT_EQ(Number(*preview), 3u);
  EXPECT_EQ(Number(*decoder), 3u);

  preview->Stop();
  EXPECT_EQ(feed.source->stops, 0);
  EXPECT_EQ(preview->State(), CameraState::Idle);
  EXPECT_EQ(Number(*preview), std::nullopt);
  decoder.reset();  // a tap that goes stops
  EXPECT_EQ(feed.source->stops, 1);
}

TEST(SharedCameraTest, AFileReadFrameByFrameIsAdvancedOnlyByTheLeadingTap) {
  Feed feed(true);
  auto decoder = feed.shared->Tap(true);
  auto preview = feed.shared->Tap(false);
  preview->Start();
  feed.source->ready = 3;
  // The preview alone never moves the file on: the decoder, started later, misses nothing.
  EXPECT_EQ(Number(*preview), std::nullopt);
  decoder->Start();
  EXPECT_EQ(Number(*decoder), 1u);
  EXPECT_EQ(Number(*preview), 1u);
  EXPECT_EQ(Number(*preview), std::nullopt);
  EXPECT_EQ(Number(*decoder), 2u);
  EXPECT_EQ(Number(*decoder), 3u);
  EXPECT_EQ(Number(*preview), 3u);  // the newest of what it missed
}

TEST(SharedCameraTest, ALateTapGetsTheHeldPictureButARestartForgetsIt) {
  Feed feed(false);
  auto first = feed.shared->Tap(false);
  first->Start();
  feed.source->ready = 1;
  EXPECT_EQ(Number(*first), 1u);
  // A still picture comes once: a tap started after it still shows it.
  auto late = feed.shared->Tap(true);
  late->Start();
  EXPECT_EQ(Number(*late), 1u);

  first->Stop();
  late->Stop();
  EXPECT_EQ(feed.source->stops, 1);
  late->Start();
  EXPECT_EQ(feed.source->starts, 2);
  EXPECT_EQ(Number(*late), std::nullopt);  // the last run's picture is gone with it
}

}  // namespace
}  // namespace Pelmora::Platform
