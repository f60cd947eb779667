/*
 * Tests how DeviceCam picks a camera, shows its picture and explains a missing one. Each test
 * scripts a list of cameras, loads a small scene holding the component, runs a few frames and then
 * looks at the scene's objects, the log and the calls the cameras recorded. The script has to be
 * set before the scene is loaded, since the component opens its camera in the frames that follow.
 */
#include <gtest/gtest.h>

#include <optional>

#include "TestSupport.h"
#include "messages/Dict.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "ui/DeviceCam.h"

namespace Pelmora {
namespace {

using Platform::CameraDevice;

// A camera that shows one picture of its size, and records what was asked of it.
struct StillCamera final : Platform::CameraSource {
  StillCamera(int width, int height, std::vector<std::string>* calls, std::string name)
      : width(width), height(height), calls(calls), name(std::move(name)) {}
  // Clearing `sent` lets a camera that is started again after a stop deliver its picture once
  // more.
  void Start() override {
    calls->push_back("start " + name);
    state = fails ? Platform::CameraState::Failed : Platform::CameraState::Running;
    sent = false;
  }
  void Stop() override {
    calls->push_back("stop " + name);
    state = Platform::CameraState::Idle;
  }
  // Gives one frame per start, and none unless the camera runs; after that the caller gets nothing
  // new, as between two frames of a real camera. Each byte of the picture is 200.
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
  // Points at the log of the ScriptedCameras that opened this camera, so opens, starts and stops
  // stand in one list in the order they happened. That list must outlive the camera.
  std::vector<std::string>* calls;
  std::string name;
  Platform::CameraState state = Platform::CameraState::Idle;
  bool sent = false;
  bool fails = false;
};

// Hands out the devices, the mounting and the outcome of opening that a test has set, and logs
// each attempt to open, including one that is refused.
struct ScriptedCameras final : Platform::CameraList {
  std::vector<CameraDevice> Devices() override { return devices; }
  std::unique_ptr<Platform::CameraSource> Open(const std::string& name, int width, int height) override {
    calls.push_back("open " + name + " " + std::to_string(width) + "x" + std::to_string(height));
    if (opens == Opens::Not) return nullptr;
    // The picture is 1280x720 whatever size was asked for, so a test can tell the picture's own
    // size from the requested one.
    auto camera = std::make_unique<StillCamera>(1280, 720, &calls, name);
    camera->fails = opens == Opens::ButFails;
    return camera;
  }
  Platform::CameraMounting Mounting(const std::string&) const override { return mounting; }

  std::vector<CameraDevice> devices;
  Platform::CameraMounting mounting;
  std::vector<std::string> calls;
  // `Not` yields no camera at all; `ButFails` yields one whose Start ends in the Failed state.
  enum class Opens { Fine, Not, ButFails } opens = Opens::Fine;
};

// Puts the scripted cameras and a simulated screen in the engine's services and registers the
// "Scan" scene, which holds just the objects DeviceCam is wired to. A test still has to load that
// scene itself.
struct DeviceCamTest : Testing::AppTest {
  DeviceCamTest() {
    engine.GetServices().cameras = cameras;
    engine.GetServices().screen = std::make_shared<Platform::Desktop::SimulatedScreen>();
    engine.Catalogue().Add("Scan", [](Platform::Scene& scene) {
      auto& root = scene.CreateRoot("Preview");
      auto& cam = root.AddComponent<DeviceCam>();
      cam.fit = &root.AddComponent<Platform::AspectRatioFitter>();
      cam.background = &root.AddChild("Background").AddComponent<Platform::RawImage>();
      auto& noCamera = scene.CreateRoot("NoCamera");
      // Hidden from the outset, so a text reported by NoCameraSays means that something switched
      // the object on.
      noCamera.SetActive(false);
      noCamera.AddChild("Text").AddComponent<Platform::Text>();
      cam.noCamera = &noCamera;
    });
  }
  // What the screen says instead of a picture; none while it says nothing.
  std::optional<std::string> NoCameraSays() {
    Platform::Object* noCamera = engine.CurrentScene()->FindRoot("NoCamera");
    if (!noCamera->ActiveSelf()) return std::nullopt;
    return noCamera->GetComponentInChildren<Platform::Text>()->text;
  }
  DeviceCam& Cam() { return *engine.CurrentScene()->FindComponent<DeviceCam>(); }
  Platform::Object& Background() { return *engine.CurrentScene()->Find("Preview")->FindChild("Background"); }

  // Shared with the engine's services, so what a test changes here is what the component gets to
  // see.
  std::shared_ptr<ScriptedCameras> cameras = std::make_shared<ScriptedCameras>();
};

// With two cameras facing away from the user, the expected name tells the last from the first.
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
  // The ratio must come from the picture, 1280 / 720 = 1.78, and not from the requested 1080 /
  // 1920 = 0.56.
  EXPECT_FLOAT_EQ(engine.CurrentScene()->FindComponent<Platform::AspectRatioFitter>()->aspectRatio, 1280.0f / 720.0f);
  EXPECT_EQ(Background().localScale, (Platform::Vector3{1, 1, 1}));
}

TEST_F(DeviceCamTest, ATurnedAndMirroredPictureIsTurnedBackAndFlipped) {
  cameras->devices = {{"back", false}};
  cameras->mounting = {90, true};
  engine.LoadScene("Scan");
  engine.RunFrames(2);
  const Platform::Quaternion turned = Background().localRotation;
  // A picture mounted at 90 degrees is turned by -90 about z, which makes z about -0.71 and w
  // about 0.71. Comparing the parts also fixes the sign, though a quaternion and its negative
  // describe the same rotation.
  const Platform::Quaternion expected = Platform::Quaternion::Euler(0, 0, -90);
  EXPECT_NEAR(turned.z, expected.z, 1e-5f);
  EXPECT_NEAR(turned.w, expected.w, 1e-5f);
  EXPECT_NEAR(turned.x, 0, 1e-6f);
  EXPECT_NEAR(turned.y, 0, 1e-6f);
  // Mirroring shows as a scale of -1 on the y axis alone.
  EXPECT_EQ(Background().localScale, (Platform::Vector3{1, -1, 1}));
}

TEST_F(DeviceCamTest, OnlyCamerasFacingTheUserGiveAWarningAndTheFirstOfThem) {
  cameras->devices = {{"selfie", true}, {"other selfie", true}};
  engine.LoadScene("Scan");
  engine.Step();
  EXPECT_EQ(log.Texts(Platform::LogLevel::Warning),
            (std::vector<std::string>{"Could not find back-facing camera, using first available."}));
  // Here the first device wins, whereas among cameras facing away the last one does.
  EXPECT_EQ(cameras->calls.front(), "open selfie 1080x1920");
}

// The device list is left empty, as the fixture made it.
TEST_F(DeviceCamTest, NoCameraLogsItAndLeavesTheImageAlone) {
  engine.LoadScene("Scan");
  engine.RunFrames(2);
  EXPECT_FALSE(Cam().CamAvailable());
  EXPECT_FALSE(Background().GetComponent<Platform::RawImage>()->texture);
  const auto lines = log.Texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "No camera detected!"), lines.end());
  // The scene builder sets no ratio, so 1 means that the fitter was not touched.
  EXPECT_EQ(engine.CurrentScene()->FindComponent<Platform::AspectRatioFitter>()->aspectRatio, 1.0f);
}

// A screen without a picture says why, in the visitor's language, rather than staying black.
TEST_F(DeviceCamTest, WithoutACameraPictureTheScreenSaysWhyInTheAppsLanguage) {
  using Opens = ScriptedCameras::Opens;
  // One row of the table; `says` is none where a working camera should leave the message hidden.
  struct Case {
    const char* what;
    std::vector<CameraDevice> devices;
    Opens opens;
    Language language;
    std::optional<std::string> says;
  };
  // Refusing to open and failing after the start are separate paths in the script, yet both must
  // lead to the message that the camera does not start. The working camera comes last, right after
  // a failure, so a message left over from the round before would be noticed.
  const Case cases[] = {
      {"no camera", {}, Opens::Fine, Language::EN, "No camera found. Connect a camera to scan a QR code."},
      {"no camera, in Dutch",
       {},
       Opens::Fine,
       Language::NL,
       "Geen camera gevonden. Sluit een camera aan om een QR-code te scannen."},
      {"a camera that cannot be opened",
       {{"back", false}},
       Opens::Not,
       Language::EN,
       "The camera does not start, so no QR code can be scanned."},
      {"a camera that fails, in Dutch",
       {{"back", false}},
       Opens::ButFails,
       Language::NL,
       "De camera start niet, dus er kan geen QR-code worden gescand."},
      {"a camera that works", {{"back", false}}, Opens::Fine, Language::EN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The language is one setting for the whole program, so each round sets it before loading its
    // scene; the last row leaves it at English.
    Dict::CurrentLanguage = c.language;
    cameras->devices = c.devices;
    cameras->opens = c.opens;
    engine.LoadScene("Scan");
    engine.RunFrames(3);
    EXPECT_EQ(NoCameraSays(), c.says);
  }
}

// One "open" followed by start, stop, start shows that the same camera is kept and resumed. No
// frame runs between the switches and the check, so stopping and starting must happen within
// SetEnabled itself.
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
