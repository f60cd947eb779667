#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/core/MainThreadQueue.h"
#include "platform/core/Result.h"
#include "platform/desktop/JobThread.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/ScreenRenderer.h"

namespace Pelmora::Platform::Desktop {

// An RGB picture, rows top to bottom, three bytes per pixel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

RgbImage ToRgb(const ArgbImage& image);

// Takes the phone's screenshots: draws snapshots of the simulated room as the window shows
// them (DrawRoomView) and writes them as PNG files on a worker thread of its own.
class RoomRenderer final : public ScreenRenderer {
 public:
  // The room is read on the main thread when a render is asked for; `queue` must outlive this.
  RoomRenderer(MainThreadQueue& queue, std::shared_ptr<const SimulatedRoom> room);
  // Waits for the picture being drawn; those not started yet are dropped unreported.
  ~RoomRenderer() override;
  RoomRenderer(const RoomRenderer&) = delete;
  RoomRenderer& operator=(const RoomRenderer&) = delete;

  void Render(SceneSnapshot snapshot, std::filesystem::path path, Finished finished) override;

  // The room as DrawRoomView draws it, as RGB.
  static RgbImage Draw(const SimulatedRoom& room, const SceneSnapshot& snapshot);
  // Writes the file atomically (WriteFileAtomically), so that `path` is complete or absent.
  static Result<void> WritePng(const RgbImage& image, const std::filesystem::path& path);

 private:
  MainThreadQueue& queue_;
  std::shared_ptr<const SimulatedRoom> room_;
  JobThread worker_;  // last: goes first, while what its job uses still exists
};

}  // namespace Pelmora::Platform::Desktop
