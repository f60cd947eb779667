/*
 * Lends the page's one camera stream to a single WebCamera at a time. Start claims the shared
 * current_ pointer and opens the stream, TakeFrame copies out a picture when the page has a new
 * one, and Stop closes the stream if its camera still holds it. A failed opening comes back
 * through the C function at the end and marks the current camera.
 */
#include "platform/web/WebCamera.h"

#include <emscripten/emscripten.h>

#include "platform/core/Log.h"
#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {

WebCamera::~WebCamera() { Stop(); }

void WebCamera::Start() {
  if (running_) return;
  running_ = true;
  error_.clear();
  startedAt_ = emscripten_get_now();
  // The page holds one preview: a camera started later takes it over.
  current_ = this;
  pelmora_browser_camera(1, maxWidth_, maxHeight_);
}

void WebCamera::Stop() {
  if (!running_) return;
  running_ = false;
  // A camera that was taken over must not close the stream its successor is using.
  if (current_ != this) return;
  current_ = nullptr;
  pelmora_browser_camera(0, 0, 0);
}

std::optional<CameraFrame> WebCamera::TakeFrame() {
  if (current_ != this || !error_.empty()) return std::nullopt;
  int size[2] = {0, 0};
  if (!pelmora_browser_camera_frame(size)) return std::nullopt;
  CameraFrame frame;
  frame.width = size[0];
  frame.height = size[1];
  // The buffer needs its full size before the page writes into it: 640 x 480 pixels take 1,228,800
  // bytes.
  frame.pixels.resize(static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) * 4);
  pelmora_browser_camera_pixels(frame.pixels.data());
  frame.time = (emscripten_get_now() - startedAt_) / 1000;
  frame.number = ++number_;
  return frame;
}

CameraState WebCamera::State() const {
  if (!error_.empty()) return CameraState::Failed;
  return running_ && current_ == this ? CameraState::Running : CameraState::Idle;
}

void WebCamera::Failed(const std::string& why) {
  if (!current_ || !current_->running_) return;
  current_->error_ = why;
  Log::Warning("Camera: " + why);
}

std::vector<CameraDevice> WebCameraList::Devices() {
  if (pelmora_browser_cameras() == 0) return {};
  return {{kBackCamera, false}};
}

std::unique_ptr<CameraSource> WebCameraList::Open(const std::string& name, int width, int height) {
  if (name != kBackCamera) return nullptr;
  return std::make_unique<WebCamera>(width, height);
}

}  // namespace Pelmora::Platform::Web

extern "C" EMSCRIPTEN_KEEPALIVE void pelmora_web_camera_failed(const char* why) {
  Pelmora::Platform::Web::WebCamera::Failed(why);
}
