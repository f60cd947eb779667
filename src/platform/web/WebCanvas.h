#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/room/RoomView.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/ScreenRenderer.h"

namespace Pelmora::Platform::Web {

class WebUi;

// The RGBA bytes a canvas takes, from the room's premultiplied ARGB pixels (opaque here).
void ToCanvasPixels(const Desktop::ArgbImage& image, std::vector<std::uint8_t>& rgba);

// The page's canvas: the simulated room as the camera sees it, drawn the way the desktop window
// draws it, and the widgets over it, shown after each frame whose picture changed.
class WebCanvas {
 public:
  explicit WebCanvas(std::shared_ptr<const Desktop::SimulatedRoom> room) : room_(std::move(room)) {}
  void Show(const SceneSnapshot& snapshot);
  // In an XR session the browser shows the camera's picture and the page lies over it: only the
  // snapshot's pictures are drawn, in place, on nothing. Their textures go through `ui`.
  void ShowOverCamera(const SceneSnapshot& snapshot, WebUi& ui);
  // The widgets over the room last shown (WebUi's list).
  void ShowWidgets(const std::string& widgets);

 private:
  std::shared_ptr<const Desktop::SimulatedRoom> room_;
  // The page runs without threads: the room is drawn on the page's own.
  Desktop::RoomView view_{1};
  Desktop::ArgbImage image_;
  std::vector<std::uint8_t> rgba_;
};

// The screenshot as a PNG the visitor downloads (or shares, where the browser can share a
// file): a page keeps no gallery of its own. Only the file's name is taken from the path.
class WebScreenRenderer final : public ScreenRenderer {
 public:
  WebScreenRenderer(MainThreadQueue& queue, std::shared_ptr<const Desktop::SimulatedRoom> room);
  ~WebScreenRenderer() override;
  void Render(SceneSnapshot snapshot, std::filesystem::path path, Finished finished) override;

  // The page's answer: the picture was offered (empty `error`) or why not.
  static void Saved(int id, const char* error);

 private:
  struct Pending {
    WebScreenRenderer* renderer;
    std::filesystem::path path;
    Finished finished;
  };
  MainThreadQueue& queue_;
  std::shared_ptr<const Desktop::SimulatedRoom> room_;
  static inline int nextId_ = 1;
  static inline std::map<int, Pending> pending_;
};

}  // namespace Pelmora::Platform::Web
