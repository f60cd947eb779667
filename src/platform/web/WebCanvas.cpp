/*
 * Turns scene snapshots into what the page shows or saves. The room is drawn into ARGB pixels,
 * reordered to RGBA bytes and handed over for the canvas or as a screenshot; over a live camera
 * just the pictures' projected corners are sent. A screenshot's answer comes later, so its
 * callback waits in the static pending_ map under an id until Saved passes the result on through
 * the main-thread queue.
 */
#include "platform/web/WebCanvas.h"

#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include "platform/web/Browser.h"
#include "platform/web/WebUi.h"

namespace Pelmora::Platform::Web {

void ToCanvasPixels(const Desktop::ArgbImage& image, std::vector<std::uint8_t>& rgba) {
  rgba.resize(image.pixels.size() * 4);
  std::uint8_t* out = rgba.data();
  // Shifts pick the channels by value, whatever the byte order in memory: 0xFF102030 becomes 10 20
  // 30 FF.
  for (const std::uint32_t pixel : image.pixels) {
    *out++ = static_cast<std::uint8_t>(pixel >> 16);
    *out++ = static_cast<std::uint8_t>(pixel >> 8);
    *out++ = static_cast<std::uint8_t>(pixel);
    *out++ = static_cast<std::uint8_t>(pixel >> 24);
  }
}

void WebCanvas::Show(const SceneSnapshot& snapshot) {
  view_.Draw(*room_, snapshot, image_);
  ToCanvasPixels(image_, rgba_);
  pelmora_browser_show(rgba_.data(), image_.width, image_.height);
}

void WebCanvas::ShowOverCamera(const SceneSnapshot& snapshot, WebUi& ui) {
  const Desktop::PinholeCamera camera{snapshot.camera, snapshot.verticalFieldOfView, snapshot.screenSize};
  nlohmann::json pictures = nlohmann::json::array();
  for (const auto& picture : snapshot.pictures) {
    const int id = picture.texture ? ui.TextureId(picture.texture) : 0;
    if (id == 0) continue;
    nlohmann::json corners = nlohmann::json::array();
    for (const Vector3& corner : picture.corners) {
      const auto point = camera.Project(corner);
      if (!point) break;  // behind the viewer: not drawn
      // The projection counts y upwards and the page downwards: on a screen 800 high, y 100
      // becomes 700.
      corners.push_back({point->x, snapshot.screenSize.y - point->y});
    }
    // One corner behind the viewer ended the loop early, so the whole picture is left out.
    if (corners.size() != picture.corners.size()) continue;
    pictures.push_back({{"texture", id},
                        {"size", {picture.texture->width, picture.texture->height}},
                        {"corners", std::move(corners)}});
  }
  pelmora_browser_show_pictures(static_cast<int>(snapshot.screenSize.x), static_cast<int>(snapshot.screenSize.y),
                                pictures.dump().c_str());
}

void WebCanvas::ShowWidgets(const std::string& widgets) { pelmora_browser_ui(widgets.c_str()); }

WebScreenRenderer::WebScreenRenderer(MainThreadQueue& queue, std::shared_ptr<const Desktop::SimulatedRoom> room)
    : queue_(queue), room_(std::move(room)) {}

WebScreenRenderer::~WebScreenRenderer() {
  // The map outlives each renderer; without this, a late answer would reach Saved with a dangling
  // renderer pointer.
  std::erase_if(pending_, [this](const auto& entry) { return entry.second.renderer == this; });
}

void WebScreenRenderer::Render(SceneSnapshot snapshot, std::filesystem::path path, Finished finished) {
  Desktop::ArgbImage image;
  Desktop::DrawRoomView(*room_, snapshot, image, 1);
  std::vector<std::uint8_t> rgba;
  ToCanvasPixels(image, rgba);
  const int id = nextId_++;
  // Entered before the page is called, so an answer finds its callback however soon it comes.
  pending_[id] = Pending{this, path, std::move(finished)};
  pelmora_browser_save_picture(id, rgba.data(), image.width, image.height, path.filename().string().c_str());
}

void WebScreenRenderer::Saved(int id, const char* error) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return;
  Pending pending = std::move(it->second);
  pending_.erase(it);
  std::string why = error ? error : "";
  pending.renderer->queue_.Post([pending = std::move(pending), why = std::move(why)]() mutable {
    if (why.empty())
      pending.finished(pending.path);
    else
      pending.finished(Unexpected(why));
  });
}

}  // namespace Pelmora::Platform::Web

extern "C" EMSCRIPTEN_KEEPALIVE void pelmora_web_saved(int id, const char* error) {
  Pelmora::Platform::Web::WebScreenRenderer::Saved(id, error);
}
