#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/services/Ar.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform {

// A textured picture placed in the world.
struct SnapshotPicture {
  // World corners of the picture as seen from its front: top left, top right, bottom right,
  // bottom left. The texture's first row runs along the top edge. From behind it shows mirrored.
  std::array<Vector3, 4> corners;
  std::shared_ptr<const Texture> texture;
};

// What the camera shows at one moment, taken on the main thread so that a worker can draw it
// without touching the scene.
struct SceneSnapshot {
  Pose camera;
  float verticalFieldOfView = 60;  // degrees
  Vector2 screenSize;              // pixels: the size of the picture to make
  std::vector<SnapshotPicture> pictures;
};

// The file saved, or what went wrong.
using ScreenCaptureResult = Result<std::filesystem::path>;

// The phone's screen capture: draws a snapshot over the camera's view of the world and saves
// it as a PNG file.
class ScreenRenderer {
 public:
  using Finished = std::function<void(ScreenCaptureResult)>;
  virtual ~ScreenRenderer() = default;
  // Draws `snapshot` and writes it to `path` (creating its folder) in the background, then
  // calls `finished` on the main thread through the frame loop's queue. The file appears
  // under `path` complete or not at all.
  virtual void Render(SceneSnapshot snapshot, std::filesystem::path path, Finished finished) = 0;
};

}  // namespace Pelmora::Platform
