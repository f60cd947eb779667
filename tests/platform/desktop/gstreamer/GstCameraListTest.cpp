/*
 * Plays still pictures and a short video through a GstCameraList and checks what the preview and
 * the QR decoder's camera get from it. The fixture registers a "Scan" scene whose DeviceCam shows
 * its picture on a child object. A test writes its media into a temporary folder, puts a camera
 * list in the engine's services and only then loads the scene. It then steps the engine until the
 * picture or state it waits for appears, or time runs out. A decoder camera made from the same
 * list shares the preview's pipeline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>

#include "TestSupport.h"
#include "platform/desktop/gstreamer/GstCameraList.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "support/PictureFiles.h"
#include "support/TempFolder.h"
#include "support/VideoFile.h"
#include "ui/DeviceCam.h"

namespace Pelmora::Platform::Desktop {
namespace {

Texture Filled(int width, int height, Testing::Rgba colour) {
  Texture t{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
  // Four bytes per pixel: a 2 by 1 picture has 8 bytes, so the colour is copied to offsets 0 and
  // 4.
  for (std::size_t i = 0; i < t.rgba.size(); i += 4) std::memcpy(&t.rgba[i], colour.data(), 4);
  return t;
}

constexpr Testing::Rgba kRed{200, 20, 20, 255}, kGreen{20, 180, 40, 255}, kBlue{20, 40, 200, 255};

// The preview of the QR screen on the real camera list: DeviceCam on GStreamer's pipelines.
class GstCameraListTest : public Testing::AppTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without GStreamer neither the scene is registered nor the
    // test body run.
    if (const auto started = EnsureGStreamer(); !started) GTEST_SKIP() << started.error();
    engine.GetServices().screen = std::make_shared<SimulatedScreen>();
    engine.Catalogue().Add("Scan", [](Scene& scene) {
      auto& root = scene.CreateRoot("Preview");
      auto& cam = root.AddComponent<DeviceCam>();
      cam.background = &root.AddChild("Background").AddComponent<RawImage>();
      cam.fit = &root.FindChild("Background")->AddComponent<AspectRatioFitter>();
    });
  }

  std::string Picture(const std::string& name, int width, int height, Testing::Rgba colour) {
    const auto path = folder.Path() / name;
    const auto bytes = Testing::EncodePng(Filled(width, height, colour));
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  // Call this before LoadScene, so the list is in place when the scene's DeviceCam starts.
  std::shared_ptr<GstCameraList> Use(std::vector<CameraSetting> cameras) {
    auto list = std::make_shared<GstCameraList>(std::move(cameras), false);
    engine.GetServices().cameras = list;
    return list;
  }
  // Frames of the app until `done`, the camera's pipeline running in real time beside them.
  bool FramesUntil(const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is checked before the deadline, so one that already holds returns true without
    // a step, even with no time left.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step();
      engine.Queue().WaitFor(std::chrono::milliseconds(2));
    }
    return true;
  }
  DeviceCam& Cam() { return *engine.CurrentScene()->FindComponent<DeviceCam>(); }
  Object& Background() { return *engine.CurrentScene()->Find("Background"); }
  // Neither pointer is checked: the scene must be loaded and the RawImage must already have a
  // texture.
  const Texture& Shown() { return *Background().GetComponent<RawImage>()->texture; }

  Testing::TempFolder folder;
};

TEST_F(GstCameraListTest, TheSecondBackCameraShowsItsPictureTurnedAndMirroredAsSetAndTheDecoderSharesIt) {
  auto list = Use({
      {"Selfie", {Picture("selfie.png", 64, 64, kRed)}, {}, true, 0, false, true},
      {"Wide", {Picture("wide.png", 640, 480, kGreen)}, {}, false, 0, false, true},
      {"Tele", {Picture("tele.png", 1280, 720, kBlue)}, {}, false, 90, true, true},
  });
  engine.LoadScene("Scan");
  ASSERT_TRUE(FramesUntil([&] { return Cam().CameraTexture() && Cam().CameraTexture()->Height() > 0; }));
  // One more frame, so what the preview derives from the camera's size is applied before it is
  // checked.
  engine.Step();
  EXPECT_EQ(Cam().CameraTexture()->DeviceName(), "Tele");
  ASSERT_EQ(Shown().width, 1280);
  ASSERT_EQ(Shown().height, 720);
  EXPECT_EQ(Testing::PixelAt(Shown(), 640, 360), kBlue);
  EXPECT_FLOAT_EQ(Background().GetComponent<AspectRatioFitter>()->aspectRatio, 1280.0f / 720.0f);
  const Quaternion expected = Quaternion::Euler(0, 0, -90);
  // A turn about z alone leaves x and y at zero, so z (about -0.707) and w (about 0.707) describe
  // it fully.
  EXPECT_NEAR(Background().localRotation.z, expected.z, 1e-5f);
  EXPECT_NEAR(Background().localRotation.w, expected.w, 1e-5f);
  EXPECT_EQ(Background().localScale, (Vector3{1, -1, 1}));

  // The QR decoder's camera is the same one, on the same pipeline.
  auto decoder = GstCameraList::DecoderCamera(list);
  decoder->Start();
  EXPECT_EQ(list->Feed("Tele")->Running(), 2);
  auto frame = decoder->TakeFrame();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 1280);
  // Red comes first, 20 in kBlue. kGreen starts with 20 too, so it is the width, 1280 and not 640,
  // that tells Tele from Wide.
  EXPECT_EQ(frame->pixels[0], kBlue[0]);
  decoder->Stop();
  EXPECT_EQ(list->Feed("Tele")->Running(), 1);
}

TEST_F(GstCameraListTest, AVideoCamerasFramesReachTheTextureAsTheyPlay) {
  std::vector<Texture> frames(6, Filled(320, 240, kRed));
  // Growing from 6 to 12 keeps the red frames at 0 to 5 and fills 6 to 11 with green.
  frames.resize(12, Filled(320, 240, kGreen));
  const auto video = folder.Path() / "card.avi";
  ASSERT_TRUE(Testing::WriteVideo(video, frames));
  Use({{"Card", {video.string()}, {}, false, 0, false, true}});
  engine.LoadScene("Scan");
  auto near = [&](Testing::Rgba colour) {
    const auto* texture = Cam().CameraTexture();
    // The tolerance of 12 allows for colours shifting slightly on their way through the video
    // file.
    return texture && texture->Height() > 0 && Testing::Near(Testing::PixelAt(Shown(), 160, 120), colour, 12);
  };
  EXPECT_TRUE(FramesUntil([&] { return near(kRed); }));
  EXPECT_TRUE(FramesUntil([&] { return near(kGreen); }));
  EXPECT_EQ(Shown().width, 320);
}

TEST_F(GstCameraListTest, AWebcamThatIsNotThereFailsSayingWhich) {
  auto list = Use({{"Webcam", {}, "/dev/pelmora-no-camera", false, 0, false, true}});
  engine.LoadScene("Scan");
  engine.Step();
  auto decoder = GstCameraList::DecoderCamera(list);
  decoder->Start();
  ASSERT_TRUE(FramesUntil([&] { return decoder->State() == CameraState::Failed; }));
  EXPECT_NE(decoder->Error().find("/dev/pelmora-no-camera"), std::string::npos) << decoder->Error();
  EXPECT_EQ(Shown().height, 0);
  // One pipeline for the preview and the decoder, so one failure.
  const auto errors = log.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors.front().starts_with("Camera: /dev/pelmora-no-camera: ")) << errors.front();

  // No camera at all: the decoder says so instead of reading nothing forever.
  auto none = GstCameraList::DecoderCamera(std::make_shared<GstCameraList>(std::vector<CameraSetting>{}, false));
  // No frame is stepped before the state is read, so the failure has to be set within Start
  // itself.
  none->Start();
  EXPECT_EQ(none->State(), CameraState::Failed);
  EXPECT_EQ(none->Error(), "no camera to read QR codes from.");
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
