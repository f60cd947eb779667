/*
 * Captures here run over engine frames rather than in one call, so the tests load a scene of
 * vividly coloured artworks, ask for a capture and step the engine until it has ended. They check
 * what the snapshot or the written PNG holds, when the end is reported, and how a failure is told.
 * The static onCaptureEnded callback is set before the capture starts, and the capturer's saved
 * paths, its errors and the log are read afterwards.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/services/ModelImporter.h"
#include "platform/services/ScreenshotCapturer.h"
#include "support/CaptureScene.h"

namespace Pelmora::Testing {
namespace {

using Platform::Object;
using Platform::Scene;

// Every artwork here has this one colour, so finding it in a row of the picture means an artwork
// was drawn.
const Rgb kVivid{230, 20, 160};

class ScreenshotCapturerTest : public CaptureTest {};

TEST_F(ScreenshotCapturerTest, TheSnapshotHoldsEveryShownFlatTexturedMeshAtItsWorldCorners) {
  Object* shown = nullptr;
  Load([&](Scene& scene) {
    shown = &PlaceArtwork(scene, *room, SolidTexture(4, 2, kVivid));
    // Each of these artworks is built like the shown one and then spoiled in one respect, so that
    // respect alone must keep it out of the snapshot.
    auto hidden = [&](const char* name, const std::function<void(Object&)>& spoil) {
      Object& artwork = PlaceArtwork(scene, *room, SolidTexture(4, 2, kVivid));
      artwork.name = name;
      spoil(artwork);
    };
    hidden("inactive", [](Object& o) { o.Children()[0]->SetActive(false); });
    // The mesh itself stays active here; only its parent is off, so checking the mesh's own flag
    // would not be enough.
    hidden("inactive parent", [](Object& o) { o.SetActive(false); });
    hidden("disabled", [](Object& o) { o.Children()[0]->GetComponent<Platform::MeshRenderer>()->SetEnabled(false); });
    hidden("no texture", [](Object& o) { o.Children()[0]->GetComponent<Platform::MeshRenderer>()->material = {}; });
    // A texture is set, but a default one with no picture in it; the case above has no texture at
    // all.
    hidden("empty texture", [](Object& o) {
      o.Children()[0]->GetComponent<Platform::MeshRenderer>()->material.mainTexture =
          std::make_shared<Platform::Texture>();
    });
    // Renderer and texture are still in order; the added mesh filter is what sets this one apart
    // from a flat picture.
    hidden("imported model", [](Object& o) {
      o.Children()[0]->AddComponent<Platform::MeshFilter>().mesh = std::make_shared<Platform::Mesh>();
    });
  });
  const auto snapshot = capturer->TakeSnapshot();
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->screenSize, (Platform::Vector2{1080, 1920}));
  EXPECT_EQ(snapshot->camera.position, (Platform::Vector3{0, 1.6f, -2}));
  ASSERT_EQ(snapshot->pictures.size(), 1u);
  const auto& picture = snapshot->pictures[0];
  // The same texture object is expected, not an equal copy.
  EXPECT_EQ(picture.texture, shown->Children()[0]->GetComponent<Platform::MeshRenderer>()->material.mainTexture);
  // 0.7 m wide, 0.35 m high, on the wall, its left edge on the camera's left.
  const std::array<Platform::Vector3, 4> expected{
      {{-0.35f, 1.775f, 2.5f}, {0.35f, 1.775f, 2.5f}, {0.35f, 1.425f, 2.5f}, {-0.35f, 1.425f, 2.5f}}};
  // Corners run clockwise from the top left. A 4 by 2 texture 0.7 wide is 0.35 high, so around a
  // centre at 1.6 the edges lie at 1.775 and 1.425.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(picture.corners[i].x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(picture.corners[i].y, expected[i].y, 1e-4f) << i;
    EXPECT_NEAR(picture.corners[i].z, expected[i].z, 1e-4f) << i;
  }
}

TEST_F(ScreenshotCapturerTest, TheCaptureEndedCallbackRunsOnceAndOnlyOnceThePngIsComplete) {
  Load([this](Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  int calls = 0;
  bool readable = false;
  Platform::ScreenshotCapturer::onCaptureEnded = [&] {
    ++calls;
    // The file is read inside the callback: read after the run, it could have been completed later
    // than the call.
    readable = capturer->SavedPaths().size() == 1 && ReadPng(capturer->SavedPaths()[0]).has_value();
  };
  capturer->CaptureAllResolutions();
  engine.Step();
  EXPECT_EQ(calls, 0) << "the file cannot be there yet";
  ASSERT_TRUE(RunUntilEnded(1));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(readable);
  EXPECT_EQ(capturer->SavedPaths()[0].parent_path(), Gallery());
  EXPECT_EQ(capturer->SavedPaths()[0].extension(), ".png");
  // Further frames would bring out a second call for the same capture.
  engine.RunFrames(5);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(log.Texts(Platform::LogLevel::Error).empty());
  // Only the finished file is left: no partial one beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Gallery()), {}), 1);
}

TEST_F(ScreenshotCapturerTest, WhatIsHiddenInTheFrameTheCaptureStartsIsNotInThePicture) {
  Object* overlay = nullptr;
  Load([&](Scene& scene) { overlay = &PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  capturer->CaptureAllResolutions();
  // Hidden after the request but before the next frame, so the scene must be read when the frame
  // is drawn, not when the capture is asked for.
  overlay->SetActive(false);
  ASSERT_TRUE(RunUntilEnded(1));
  ASSERT_EQ(capturer->SavedPaths().size(), 1u);
  const auto image = ReadPng(capturer->SavedPaths()[0]);
  ASSERT_TRUE(image);
  // Row 960 is halfway down the 1920 pixels of the screen, at the height where the artwork would
  // show.
  EXPECT_EQ(RowSpan(*image, 960, kVivid).count, 0);
}

TEST_F(ScreenshotCapturerTest, ASecondCaptureStartedWhileOneRunsEndsOnItsOwnInAFileOfItsOwn) {
  Load([this](Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  int calls = 0;
  Platform::ScreenshotCapturer::onCaptureEnded = [&] { ++calls; };
  capturer->CaptureAllResolutions();
  engine.Step();  // the first one is being drawn
  capturer->CaptureAllResolutions();
  ASSERT_TRUE(RunUntilEnded(2));
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(capturer->SavedPaths().size(), 2u);
  EXPECT_NE(capturer->SavedPaths()[0], capturer->SavedPaths()[1]);
  for (const auto& path : capturer->SavedPaths()) EXPECT_TRUE(ReadPng(path)) << path;
}

TEST_F(ScreenshotCapturerTest, ACaptureThatCannotSaveLogsWhyAndStillEnds) {
  struct Case {
    const char* name;
    // Breaks one thing the capture needs; the third case puts a plain file at the folder's path,
    // so no directory can be there.
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"no screen renderer", [this] { engine.GetServices().screens.reset(); }},
      {"no AR session", [this] { engine.GetServices().ar.reset(); }},
      {"a file where the gallery should be",
       [this] { std::ofstream(capturer->folder = temp.Path() / "occupied") << "x"; }},
  };
  Load();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because the case resets a pointer in the engine's own services; it is put back at
    // the end of the round so that the next case breaks one thing only.
    const auto services = engine.GetServices();
    const int ended = capturer->CapturesEnded();
    const std::size_t errors = capturer->Errors().size();
    int calls = 0;
    Platform::ScreenshotCapturer::onCaptureEnded = [&] { ++calls; };
    log.Clear();
    c.spoil();
    capturer->CaptureAllResolutions();
    // The count of ended captures runs on over the rounds, so the target is one more than before
    // this one.
    ASSERT_TRUE(RunUntilEnded(ended + 1));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(capturer->SavedPaths().empty());
    EXPECT_EQ(capturer->Errors().size(), errors + 1);
    // The log was cleared for this round while the capturer's errors pile up, so its whole content
    // must equal the newest error.
    EXPECT_EQ(log.Texts(Platform::LogLevel::Error), std::vector<std::string>{capturer->Errors().back()});
    engine.GetServices() = services;
    capturer->folder = Gallery();
  }
}

}  // namespace
}  // namespace Pelmora::Testing
