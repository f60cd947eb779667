#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/MainThreadQueue.h"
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
  // Writes the file under a temporary name first, so that `path` is complete or absent; gives
  // the error text on failure.
  static std::optional<std::string> WritePng(const RgbImage& image, const std::filesystem::path& path);

 private:
  struct Job {
    SimulatedRoom room;  // a copy: the worker never touches the main thread's room
    SceneSnapshot snapshot;
    std::filesystem::path path;
    Finished finished;
  };
  void Work();

  MainThreadQueue& queue_;
  std::shared_ptr<const SimulatedRoom> room_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace Pelmora::Platform::Desktop
