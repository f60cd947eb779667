/*
 * Captures the camera's pose and the scene's flat pictures once, then has the renderer draw that
 * one snapshot at each wanted resolution. CaptureAllResolutions starts a task that takes the
 * snapshot, chooses a path per size, starts all the renders and waits for them before it records
 * saved paths and errors. running_ goes up at the call and down at the task's end, while inFlight_
 * holds the chosen paths so that generated names do not collide between overlapping captures.
 */
#include "platform/services/ScreenshotCapturer.h"

#include <memory>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/services/ModelImporter.h"
#include "platform/text/Timestamp.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {
namespace {

// One render under way. The render callback holds copies of done and of the shared result pointer,
// so it still reaches the task after the vector has moved its elements.
struct Pending {
  Completion done;
  std::shared_ptr<std::optional<ScreenCaptureResult>> result = std::make_shared<std::optional<ScreenCaptureResult>>();
  std::filesystem::path path;
};

}  // namespace

void ScreenshotCapturer::CaptureAllResolutions() {
  ++running_;
  StartTask(CaptureAllResolutionsTask());
}

std::optional<SceneSnapshot> ScreenshotCapturer::TakeSnapshot() const { return SnapshotOf(GetEngine()); }

std::optional<SceneSnapshot> SnapshotOf(Engine& engine) {
  const auto& ar = engine.GetServices().ar;
  // No AR means no camera to draw from, hence no snapshot; a missing scene still gives one, with
  // no pictures in it.
  if (!ar) return std::nullopt;
  SceneSnapshot snapshot{ar->CameraPose(), ar->VerticalFieldOfView(), ar->ScreenSize(), {}};
  const Scene* scene = engine.CurrentScene();
  if (!scene) return snapshot;
  for (const MeshRenderer* renderer : scene->FindComponents<MeshRenderer>(false)) {
    const auto& texture = renderer->material.mainTexture;
    if (!renderer->IsActiveAndEnabled() || !texture || texture->width <= 0 || texture->height <= 0) continue;
    const Object& object = renderer->GetObject();
    // An imported model is no flat picture; it is not drawn.
    if (const auto* filter = object.GetComponent<MeshFilter>(); filter && filter->mesh) continue;
    // Seen from +Z, local -X is on the viewer's right.
    snapshot.pictures.push_back({{object.TransformPoint({0.5f, 0.5f, 0}), object.TransformPoint({-0.5f, 0.5f, 0}),
                                  object.TransformPoint({-0.5f, -0.5f, 0}), object.TransformPoint({0.5f, -0.5f, 0})},
                                 texture});
  }
  return snapshot;
}

std::filesystem::path ScreenshotCapturer::PathFor(const Resolution& size, const std::string& timestamp) {
  // Sizes are told apart only when there are several: a filePath of shot.png becomes
  // shot-800x600.png, but stays shot.png for a single resolution.
  const std::string sizeSuffix =
      resolutions.size() > 1 ? "-" + std::to_string(size.width) + "x" + std::to_string(size.height) : "";
  if (filePath) {
    if (sizeSuffix.empty()) return *filePath;
    std::filesystem::path sized = *filePath;
    sized.replace_filename(filePath->stem().string() + sizeSuffix + filePath->extension().string());
    return sized;
  }
  // Two captures in one second must not share a file, whether written or still being drawn.
  const std::string base = fileNamePrefix + "-" + timestamp + sizeSuffix;
  std::filesystem::path candidate = folder / (base + ".png");
  std::error_code ec;
  // Numbering starts at 2: with the plain name and "-2" taken, "-3" is used. A failed existence
  // check counts as not existing, so the loop ends.
  for (int n = 2; inFlight_.count(candidate) || std::filesystem::exists(candidate, ec); ++n)
    candidate = folder / (base + "-" + std::to_string(n) + ".png");
  return candidate;
}

void ScreenshotCapturer::Fail(std::string error) {
  Log::Error(error);
  errors_.push_back(std::move(error));
}

Task<> ScreenshotCapturer::CaptureAllResolutionsTask() {
  co_await WaitSeconds{0};

  std::vector<Pending> pending;
  const auto renderer = GetEngine().GetServices().screens;
  const auto snapshot = TakeSnapshot();
  if (!renderer) {
    Fail("No screen renderer: cannot take a screenshot.");
  } else if (!snapshot) {
    Fail("No AR session: cannot take a screenshot.");
  } else {
    const std::string timestamp = CompactUtcTimestamp();
    for (const Resolution& wanted : resolutions) {
      SceneSnapshot sized = *snapshot;
      // A width or height of zero or less keeps the AR screen's own size, which then also goes
      // into the file name.
      if (wanted.width > 0 && wanted.height > 0)
        sized.screenSize = {static_cast<float>(wanted.width), static_cast<float>(wanted.height)};
      const Resolution size{static_cast<int>(sized.screenSize.x), static_cast<int>(sized.screenSize.y)};
      Pending& p = pending.emplace_back();
      p.path = PathFor(size, timestamp);
      // Claimed before the next size is named, so two equal resolutions still get separate
      // generated names.
      inFlight_.insert(p.path);
      renderer->Render(std::move(sized), p.path, [done = p.done, result = p.result](ScreenCaptureResult r) {
        *result = std::move(r);
        done.Complete();
      });
    }
  }

  // Waiting in order is enough: the renders are all started by now, and one that ends early keeps
  // its result until it is read below.
  for (const Pending& p : pending) co_await p.done;
  // With nothing rendered this is false. One failed size also makes it false, though the sizes
  // that were saved still go into savedPaths_.
  lastCaptureSaved_ = !pending.empty();
  for (const Pending& p : pending) {
    inFlight_.erase(p.path);
    const ScreenCaptureResult& saved = **p.result;
    if (saved) {
      savedPaths_.push_back(*saved);
    } else {
      lastCaptureSaved_ = false;
      Fail("Screenshot not saved: " + saved.error());
    }
  }
  // Counted before the callback, so that it sees this capture as ended.
  ++capturesEnded_;
  --running_;
  // A copy: the callback may well set a new one.
  if (auto callback = onCaptureEnded) callback();
}

}  // namespace Pelmora::Platform
