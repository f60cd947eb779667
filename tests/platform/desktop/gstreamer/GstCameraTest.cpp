/*
 * Runs GstCamera over picture and video files and checks the frames, the final state and the error
 * text. Each camera test writes its input into the fixture's temporary folder, names it in
 * CameraOptions, starts a camera and collects its frames with TakeAllFrames. State, error and
 * skipped files are read only after that, when the source has ended or failed. The camera tests
 * are skipped where GStreamer does not start; the conversion to grey is tested without it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "support/HostileInputRow.h"
#include "support/PictureFiles.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"
#include "support/VideoFile.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Testing::kBottomLeft;
using Testing::kBottomRight;
using Testing::kTopLeft;
using Testing::kTopRight;

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a camera opens it.
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Texture Filled(int width, int height, Testing::Rgba colour) {
  Texture t{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  for (std::size_t i = 0; i < t.rgba.size(); i += 4) std::memcpy(&t.rgba[i], colour.data(), 4);
  return t;
}

// Holds only for a grey frame without row padding, at one byte a pixel. In a 101 x 50 frame, (100,
// 49) is byte 49 * 101 + 100 = 5049, the last of 5050.
int GreyAt(const CameraFrame& frame, int x, int y) { return frame.pixels[std::size_t(y) * frame.width + x]; }

class GstCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so no test touches GStreamer
    // when it failed to start.
    if (const auto started = EnsureGStreamer(); !started) GTEST_SKIP() << started.error();
  }
  Testing::TempFolder folder;
};

// An odd width makes GStreamer pad its rows; the frame must come out tight.
TEST_F(GstCameraTest, APictureIsOneTightFrameInEitherFormatThenTheSourceEnds) {
  const auto picture = folder.Path() / "quadrants.png";
  WriteBytes(picture, Testing::EncodePng(Testing::Quadrants(101, 50)));

  GstCamera rgba(CameraOptions::Files({picture.string()}, PixelFormat::Rgba));
  rgba.Start();
  auto frames = Testing::TakeAllFrames(rgba);
  ASSERT_EQ(rgba.State(), CameraState::Ended) << rgba.Error();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].pixels.size(), 101u * 50 * 4);
  EXPECT_EQ(frames[0].number, 1u);
  // Tolerance 0, because PNG is lossless and the RGBA values should pass through unchanged.
  EXPECT_TRUE(Testing::HasQuadrants(Texture{101, 50, frames[0].pixels}, 0));

  GstCamera grey(CameraOptions::Files({picture.string()}, PixelFormat::Grey));
  grey.Start();
  frames = Testing::TakeAllFrames(grey);
  ASSERT_EQ(frames.size(), 1u);
  // This is the format where padding would show: GStreamer rounds a grey row of 101 bytes up to
  // 104, giving 5200 bytes instead of 5050. RGBA rows of 404 bytes are already a multiple of four.
  ASSERT_EQ(frames[0].pixels.size(), 101u * 50);
  const CameraFrame expected = ToGrey(CameraFrame{101, 50, PixelFormat::Rgba, Testing::Quadrants(101, 50).rgba});
  // The middle of each quadrant and the very last pixel. Rows read with the wrong stride would
  // shift further with each line and miss these points.
  for (auto [x, y] : {std::pair{25, 12}, {75, 12}, {25, 37}, {75, 37}, {100, 49}})
    EXPECT_NEAR(GreyAt(frames[0], x, y), GreyAt(expected, x, y), 4) << x << "," << y;
}

TEST_F(GstCameraTest, FilesAreSeenInTurnWithEveryFrameOfAVideo) {
  const auto picture = folder.Path() / "red.png";
  const auto video = folder.Path() / "clip.avi";
  WriteBytes(picture, Testing::EncodePng(Filled(64, 48, kTopLeft)));
  std::vector<Texture> clip;
  // The colour changes halfway, so the first and the last frame of the clip can be told apart. In
  // the full list the picture is frames[0], the clip is frames[1] to frames[12] and the picture
  // comes again as frames[13].
  for (int i = 0; i < 12; ++i) clip.push_back(Filled(160, 120, i < 6 ? kBottomLeft : kBottomRight));
  ASSERT_TRUE(Testing::WriteVideo(video, clip));

  GstCamera camera(CameraOptions::Files({picture.string(), video.string(), picture.string()}));
  camera.Start();
  const auto frames = Testing::TakeAllFrames(camera);
  ASSERT_EQ(camera.State(), CameraState::Ended) << camera.Error();
  // One past the last index: all three entries have been used up.
  EXPECT_EQ(camera.FileIndex(), 3u);
  ASSERT_EQ(frames.size(), 1u + 12u + 1u);
  // Numbers count from 1 across the whole list and do not start over with each file.
  for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].number, i + 1);
  EXPECT_EQ(frames[1].width, 160);
  // Compared within 12 a channel rather than exactly, since the colours have been through a video
  // file and back.
  EXPECT_TRUE(Testing::Near(Testing::PixelAt(Texture{160, 120, frames[1].pixels}, 80, 60), kBottomLeft, 12));
  EXPECT_TRUE(Testing::Near(Testing::PixelAt(Texture{160, 120, frames[12].pixels}, 80, 60), kBottomRight, 12));
  EXPECT_GT(frames[12].time, frames[1].time);
  EXPECT_EQ(frames.back().width, 64);

  // Starting again plays the list from its first file.
  camera.Start();
  EXPECT_EQ(Testing::TakeAllFrames(camera).size(), frames.size());
}

TEST_F(GstCameraTest, WhatCannotBeOpenedFailsWithTheReason) {
  const auto text = folder.Path() / "notes.png";
  std::ofstream(text) << "this is no picture";
  struct Case {
    const char* what;
    CameraOptions options;
    std::string inError;
  } cases[] = {
      {"missing file", CameraOptions::Files({(folder.Path() / "gone.png").string()}), "gone.png"},
      {"not a picture", CameraOptions::Files({text.string()}), "notes.png"},
      {"missing device", CameraOptions::Device("/dev/pelmora-no-such-camera"), "/dev/pelmora-no-such-camera"},
      {"nothing named", CameraOptions{}, "No camera device or file given."},
  };
  // Building a camera from bad options is no error in itself; the failure is looked for after the
  // start. With no file left that can be read, the state must be Failed, not Ended.
  for (auto& c : cases) {
    GstCamera camera(c.options);
    camera.Start();
    const auto frames = Testing::TakeAllFrames(camera);
    EXPECT_TRUE(frames.empty()) << c.what;
    EXPECT_EQ(camera.State(), CameraState::Failed) << c.what;
    EXPECT_NE(camera.Error().find(c.inError), std::string::npos) << c.what << ": " << camera.Error();
  }
}

// A video's frames are held to the pixel limit too: its size is refused from the stream's caps,
// before the decoder makes a frame, and the files after it are still read.
TEST_F(GstCameraTest, AVideoPastThePixelLimitIsPassedOverBeforeItsFirstFrame) {
  const auto video = folder.Path() / "wide.avi";
  const auto picture = folder.Path() / "red.png";
  ASSERT_TRUE(Testing::WriteVideo(video, std::vector<Texture>(3, Filled(160, 120, kBottomLeft))));
  WriteBytes(picture, Testing::EncodePng(Filled(64, 48, kTopLeft)));
  auto options = CameraOptions::Files({video.string(), picture.string()});
  // One less than the clip's 160 * 120 = 19200 pixels, while the picture's 64 * 48 = 3072 stay
  // well within it.
  options.maxSourcePixels = 160 * 120 - 1;
  GstCamera camera(options);
  camera.Start();
  const auto frames = Testing::TakeAllFrames(camera);
  // The single frame is the picture's; none of the clip's three frames may get through.
  ASSERT_EQ(frames.size(), 1u) << camera.Error();
  EXPECT_EQ(frames[0].width, 64);
  // A file passed over is reported here, with its name and the reason, while the camera goes on to
  // the next.
  ASSERT_EQ(camera.Skipped().size(), 1u);
  EXPECT_NE(camera.Skipped()[0].find("wide.avi: Picture of 160 x 120 pixels exceeds the limit of 19199 pixels."),
            std::string::npos)
      << camera.Skipped()[0];

  // At the limit it plays.
  options.maxSourcePixels = 160 * 120;
  GstCamera fits(options);
  fits.Start();
  EXPECT_EQ(Testing::TakeAllFrames(fits).size(), 3u + 1u);
  Testing::HostileInputRow(2, "a video file to scan of more pixels than the limit",
                           "refused from its size before a frame is decoded; the scan goes on with the next file");
}

// A picture file is held to the pixel limit and the texture size of downloaded pictures: a
// large one comes out reduced, proportions kept, and one far past the limit is refused, where
// GStreamer would have decoded either whole (1.6 GB of pixels for 20000 x 20000).
TEST_F(GstCameraTest, APictureFileIsReducedToTheLargestTextureOrRefusedPastThePixelLimit) {
  // Default decoder options, so the expected size below follows the limit of downloaded pictures
  // instead of repeating a number.
  const TextureDecodeOptions limits;
  const std::array<std::uint8_t, 3> colour{30, 200, 40};
  struct Case {
    int width, height;
    // Wide and tall shapes are both tried, so that either side can be the one that sets the scale.
    bool refused;
  } cases[] = {{10000, 5000, false}, {5000, 10000, false}, {20000, 20000, true}};
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name);
    const auto picture = folder.Path() / (name + ".png");
    // A single colour compresses to a small file even at 20000 x 20000, and it stays the same
    // colour however the picture is reduced.
    WriteBytes(picture, Testing::OneColourPng(c.width, c.height, colour));
    for (PixelFormat format : {PixelFormat::Rgba, PixelFormat::Grey}) {
      GstCamera camera(CameraOptions::Files({picture.string()}, format));
      camera.Start();
      const auto frames = Testing::TakeAllFrames(camera);
      if (c.refused) {
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(camera.State(), CameraState::Failed);
        EXPECT_NE(camera.Error().find("exceeds the limit"), std::string::npos) << camera.Error();
        EXPECT_NE(camera.Error().find(name + ".png"), std::string::npos) << camera.Error();
        // A refused file has no frame to measure, and the other format must be refused just the
        // same.
        continue;
      }
      ASSERT_EQ(camera.State(), CameraState::Ended) << camera.Error();
      ASSERT_EQ(frames.size(), 1u);
      const PixelSize fit = FitWithin(c.width, c.height, limits.maxSide);
      // Guards the test itself: the pictures must really be large enough to be brought down to the
      // limit.
      EXPECT_EQ(std::max(fit.width, fit.height), limits.maxSide);
      EXPECT_EQ(frames[0].width, fit.width);
      EXPECT_EQ(frames[0].height, fit.height);
      EXPECT_EQ(frames[0].pixels.size(), std::size_t(fit.width) * fit.height * (format == PixelFormat::Grey ? 1 : 4));
      // The expected colour is made as a one-pixel frame and, for grey, sent through ToGrey. That
      // leaves four bytes to compare for RGBA and one for grey, each against the frame's first
      // pixel, with 1 allowed for rounding.
      const CameraFrame pixel{1, 1, PixelFormat::Rgba, {colour[0], colour[1], colour[2], 255}};
      const auto expected = format == PixelFormat::Grey ? ToGrey(pixel).pixels : pixel.pixels;
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(frames[0].pixels[i], expected[i], 1);
    }
  }
  Testing::HostileInputRow(2, "a picture file to scan of 20000 x 20000 px in 76 KB",
                           "refused before a pixel is decoded, as a download over the pixel limit is; a large one is "
                           "reduced to the largest texture");
}

TEST(CameraFrameTest, ToGreyWeighsTheChannelsAsLuma) {
  CameraFrame rgba{3, 1, PixelFormat::Rgba, {255, 255, 255, 255, 0, 0, 0, 255, 255, 0, 0, 255}};
  const CameraFrame grey = ToGrey(rgba);
  EXPECT_EQ(grey.format, PixelFormat::Grey);
  // Red gives 0.299 * 255 = 76.2, so 76; white and black must keep the ends of the range. The
  // alpha bytes are dropped, so twelve bytes become three.
  EXPECT_EQ(grey.pixels, (std::vector<std::uint8_t>{255, 0, 76}));
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
