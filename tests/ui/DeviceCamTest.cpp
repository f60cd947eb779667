#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "ui/DeviceCam.h"

namespace Pelmora {
namespace {

using Platform::CameraDevice;

// A camera that shows one picture of its size, and records what was asked of it.
struct StillCamera final : Platform::CameraSource {
  StillCamera(int width, int height, std::vector<std::string>* calls, std::string name)
      : width(width), height(height), calls(calls), name(std::move(name)) {}
  void Start() override {
    calls->push_back("start " + name);
    state = Platform::CameraState::Running;
    sent = false;
  }
  void Stop() override {
    calls->push_back("stop " + name);
    state = Platform::CameraState::Idle;
  }
  std::optional<Platform::CameraFrame> TakeFrame() override {
    if (state != Platform::CameraState::Running || sent) return std::nullopt;
    sent = true;
    Platform::CameraFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(std::size_t(width) * height * 4, 200);
    return frame;
  }
  Platform::CameraState State() const override { return state; }
  std::string Error() const override { return {}; }

  int width, height;
  std::vector<std::string>* calls;
  std::string name;
  Platform::CameraState state = Platform::CameraState::Idle;
  bool sent = false;
};

struct ScriptedCameras final : Platform::CameraList {
  std::vector<CameraDevice> Devices() override { return devices; }
  std::unique_ptr<Platform::CameraSource> Open(const std::string& name, int width, int height) override {
    calls.push_back("open " + name + " " + std::to_string(width) + "x" + std::to_string(height));
    return std::make_unique<StillCamera>(1280, 720, &calls, name);
  }
  Platform::CameraMounting Mounting(const std::string&) const override { return mounting; }

  std::vector<CameraDevice> devices;
  Platform::CameraMounting mounting;
  std::vector<std::string> calls;
};

struct DeviceCamTest : Testing::AppTest {
  DeviceCamTest() {
    engine.GetServices().cameras = cameras;
    engine.GetServices().screen = std::make_shared<Platform::Desktop::SimulatedScreen>();
    engine.Catalogue().Add("Scan", [](Platform::Scene& scene) {
      auto& root = scene.CreateRoot("Preview");
      auto& cam = root.AddComponent<DeviceCam>();
      cam.fit = &root.AddComponent<Platform::AspectRatioFitter>();
      cam.background = &root.AddChild("Background").AddComponent<Platform::RawImage>();
    });
  }
  DeviceCam& Cam() { return *engine.CurrentScene()->FindComponent<DeviceCam>(); }
  Platform::Object& Background() { return *engine.CurrentScene()->Find("Preview")->FindChild("Background"); }

  std::shared_ptr<ScriptedCameras> cameras = std::make_shared<ScriptedCameras>();
};

TEST_F(DeviceCamTest, TheLastCameraNotFacingTheUserIsStartedAndShownAtItsAspectRatio) {
  cameras->devices = {{"front", true}, {"back one", false}, {"back two", false}};
  engine.LoadScene("Scan");
  engine.RunFrames(2);
  // Only the one used is opened, at the screen's size, and started.
  EXPECT_EQ(cameras->calls, (std::vector<std::string>{"open back two 1080x1920", "start back two"}));
  ASSERT_TRUE(Cam().CamAvailable());
  auto* image = Background().GetComponent<Platform::RawImage>();
  ASSERT_TRUE(image->texture);
  EXPECT_EQ(image->texture->width, 1280);
  EXPECT_FLOAT_EQ(engine.CurrentScene()->FindComponent<Platform::AspectRatioFitter>()->aspectRatio, 1280.0f / 720.0f);
  EXPECT_EQ(Background().localScale, (Platform::Vector3{1, 1, 1}));
}

TEST_F(DeviceCamTest, ATurnedAndMirroredPictureIsTurnedBackAndFlipped) {
  cameras->devices = {{"back", false}};
  cameras->mounting = {90, true};
  engine.LoadScene("Scan");
  engine.RunFrames(2);
  const Platform::Quaternion turned = Background().localRotation;
  const Platform::Quaternion expected = Platform::Quaternion::Euler(0, 0, -90);
  EXPECT_NEAR(turned.z, expected.z, 1e-5f);
  EXPECT_NEAR(turned.w, expected.w, 1e-5f);
  EXPECT_NEAR(turned.x, 0, 1e-6f);
  EXPECT_NEAR(turned.y, 0, 1e-6f);
  EXPECT_EQ(Background().localScale, (Platform::Vector3{1, -1, 1}));
}

TEST_F(DeviceCamTest, OnlyCamerasFacingTheUserGiveAWarningAndTheFirstOfThem) {
  cameras->devices = {{"selfie", true}, {"other selfie", true}};
  engine.LoadScene("Scan");
  engine.Step();
  EXPECT_EQ(log.Texts(Platform::LogLevel::Warning),
            (std::vector<std::string>{"Could not find back-facing camera, using first available."}));
  EXPECT_EQ(cameras->calls.front(), "open selfie 1080x1920");
}

TEST_F(DeviceCamTest, NoCameraLogsItAndLeavesTheImageAlone) {
  engine.LoadScene("Scan");
  engine.RunFrames(2);
  EXPECT_FALSE(Cam().CamAvailable());
  EXPECT_FALSE(Background().GetComponent<Platform::RawImage>()->texture);
  const auto lines = log.Texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No camera detected!"), lines.end());
  EXPECT_EQ(engine.CurrentScene()->FindComponent<Platform::AspectRatioFitter>()->aspectRatio, 1.0f);
}

TEST_F(DeviceCamTest, DisablingPausesTheCameraAndEnablingResumesIt) {
  cameras->devices = {{"back", false}};
  engine.LoadScene("Scan");
  engine.Step();
  Cam().SetEnabled(false);
  Cam().SetEnabled(true);
  EXPECT_EQ(cameras->calls, (std::vector<std::string>{"open back 1080x1920", "start back", "stop back", "start back"}));
}

}  // namespace
}  // namespace Pelmora
