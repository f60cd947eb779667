#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/core/Log.h"
#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/scene/Engine.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/ui/Widgets.h"
#include "support/PngFile.h"
#include "support/TempFolder.h"

namespace Pelmora::Testing {

// The default room as the AR session, the room renderer as the screen renderer, and a scene
// with a capturer that saves into a temporary gallery.
class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest() {
    Platform::ScreenshotCapturer::ResetProcessState();
    engine.GetServices().ar = room;
    engine.GetServices().screens = std::make_shared<Platform::Desktop::RoomRenderer>(engine.Queue(), room);
  }
  ~CaptureTest() override { Platform::ScreenshotCapturer::ResetProcessState(); }

  std::filesystem::path Gallery() const { return temp.Path() / "gallery"; }

  // Loads the scene with whatever `build` adds beside the capturer, and runs its first frame.
  Platform::ScreenshotCapturer& Load(const std::function<void(Platform::Scene&)>& build = {}) {
    engine.Catalogue().Add("AR", [this, build](Platform::Scene& scene) {
      capturer = &scene.CreateRoot("Capturer").AddComponent<Platform::ScreenshotCapturer>();
      capturer->folder = Gallery();
      if (build) build(scene);
    });
    engine.LoadScene("AR");
    engine.Step();
    return *capturer;
  }

  // Runs frames until `count` captures have ended; the worker gets 60 s of real time.
  bool RunUntilEnded(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (capturer->CapturesEnded() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step();
    }
    return true;
  }

  // As RunUntilEnded, for cases where every capture must have saved its file: a capture that
  // failed ends as well.
  ::testing::AssertionResult RunUntilSaved(int count) {
    if (!RunUntilEnded(count)) return ::testing::AssertionFailure() << "the capture did not end";
    const auto& errors = capturer->Errors();
    if (capturer->SavedPaths().size() != static_cast<std::size_t>(count))
      return ::testing::AssertionFailure() << capturer->SavedPaths().size() << " of " << count << " captures saved"
                                           << (errors.empty() ? "" : ": " + errors.back());
    return ::testing::AssertionSuccess();
  }

  // Takes one screenshot and reads it back.
  Platform::Desktop::RgbImage Capture() {
    const int ended = capturer->CapturesEnded();
    const std::size_t saved = capturer->SavedPaths().size();
    capturer->CaptureAllResolutions();
    if (!RunUntilEnded(ended + 1)) ADD_FAILURE() << "the capture did not end";
    if (capturer->SavedPaths().size() != saved + 1) {
      ADD_FAILURE() << "no screenshot saved";
      return {};
    }
    auto image = ReadPng(capturer->SavedPaths().back());
    if (!image) ADD_FAILURE() << "unreadable PNG " << capturer->SavedPaths().back();
    return image ? *image : Platform::Desktop::RgbImage{};
  }

  TempFolder temp;
  Platform::LogCapture log;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room = Platform::Desktop::SimulatedRoom::Default();
  Platform::Engine engine;
  Platform::ScreenshotCapturer* capturer = nullptr;
};

struct Placement {
  float width = 0.7f;               // metres
  Platform::Vector2 tap{540, 960};  // where the visitor tapped
  bool facingCamera = true;         // else it shows its back
};

// An artwork as the app builds and places it: a root scaled to the artwork's width at the tap's
// hit, its forward axis turned toward the camera, holding a canvas scaled to the picture's aspect.
inline Platform::Object& PlaceArtwork(Platform::Scene& scene, Platform::Desktop::SimulatedRoom& room,
                                      std::shared_ptr<const Platform::Texture> texture,
                                      const Placement& placement = {}) {
  auto& root = scene.CreateRoot("Artwork");
  root.localScale = {placement.width, placement.width, placement.width};
  std::vector<Platform::ARRaycastHit> hits;
  if (room.Raycast(placement.tap, hits, Platform::TrackableType::All)) root.localPosition = hits[0].pose.position;
  Platform::Vector3 toCamera = room.camera.pose.position - root.localPosition;
  toCamera.y = 0;
  root.localRotation = Platform::Quaternion::LookRotation(placement.facingCamera ? toCamera : toCamera * -1);
  auto& canvas = root.AddChild("Canvas");
  canvas.localScale = {1, static_cast<float>(texture->height) / static_cast<float>(texture->width), 1};
  canvas.AddComponent<Platform::MeshRenderer>().material.mainTexture = std::move(texture);
  return root;
}

// 960 / tan 30 degrees: the default camera's focal length in pixels.
inline double DefaultFocal() { return 960.0 / std::tan(30.0 * 3.14159265358979 / 180.0); }
// From the default camera to the default wall, in metres.
constexpr double kDefaultWallDistance = 4.5;

}  // namespace Pelmora::Testing
