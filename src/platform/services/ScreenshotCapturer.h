#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Task.h"
#include "platform/scene/Component.h"
#include "platform/services/ScreenRenderer.h"

namespace Pelmora::Platform {

class Engine;

// What the camera sees now: its pose from the AR session and every active, enabled, flat
// textured mesh of the current scene, the UI left out. None without an AR session.
std::optional<SceneSnapshot> SnapshotOf(Engine& engine);

// The screenshot capturer: takes pictures of the camera view with every shown textured mesh in
// it, one per configured resolution, through the host's screen renderer, and saves them as PNG
// files. A mesh renderer's picture lies in its object's local XY plane, centred, 1 x 1 at scale
// 1, its top at local +Y, seen unmirrored from the side its forward axis (+Z) points to.
class ScreenshotCapturer : public Component {
 public:
  PELMORA_CLONEABLE(ScreenshotCapturer)

  ScreenshotCapturer() = default;
  // A copy takes the settings, not the outcomes or the names reserved for files in flight.
  ScreenshotCapturer(const ScreenshotCapturer& other)
      : Component(other),
        folder(other.folder),
        filePath(other.filePath),
        resolutions(other.resolutions),
        fileNamePrefix(other.fileNamePrefix) {}

  // An output size in pixels; zero stands for the screen's own size.
  struct Resolution {
    int width = 0;
    int height = 0;
  };

  // Settings.
  std::filesystem::path folder;  // new pictures go here, named by their UTC time
  // Writes this exact file instead (replacing it); with several resolutions each adds its size
  // to the name.
  std::optional<std::filesystem::path> filePath;
  std::vector<Resolution> resolutions{Resolution{}};
  std::string fileNamePrefix = "Pelmora";

  // Process-wide: the one callback called when a capture has ended, however it went. Setting
  // it replaces the one set before.
  static inline std::function<void()> onCaptureEnded;
  static void ResetProcessState() { onCaptureEnded = nullptr; }

  // Starts a capture of every resolution as a task of this component.
  void CaptureAllResolutions();
  // The capture itself: waits for the next frame, so that what was hidden in this one is gone,
  // takes the snapshot, awaits every file, records the outcome, then calls onCaptureEnded.
  Task<> CaptureAllResolutionsTask();

  // Outcomes, oldest first, for whoever drives the app.
  const std::vector<std::filesystem::path>& SavedPaths() const { return savedPaths_; }
  const std::vector<std::string>& Errors() const { return errors_; }
  int CapturesEnded() const { return capturesEnded_; }
  // Whether the last capture that ended wrote every one of its files.
  bool LastCaptureSaved() const { return lastCaptureSaved_; }
  // Whether a capture has started and not yet ended.
  bool Capturing() const { return running_ > 0; }

  // What the camera sees now: its pose from the AR session and every active, enabled, flat
  // textured mesh of the current scene. None without an AR session.
  std::optional<SceneSnapshot> TakeSnapshot() const;

 private:
  std::filesystem::path PathFor(const Resolution& size, const std::string& timestamp);
  void Fail(std::string error);

  std::vector<std::filesystem::path> savedPaths_;
  std::vector<std::string> errors_;
  int capturesEnded_ = 0;
  bool lastCaptureSaved_ = false;
  int running_ = 0;
  std::set<std::filesystem::path> inFlight_;  // names given out whose files are not written yet
};

}  // namespace Pelmora::Platform
