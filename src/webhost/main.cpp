#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Input.h"
#include "platform/services/DeepLinks.h"
#include "platform/web/WebXrSession.h"
#include "webhost/WebHost.h"

namespace {

std::unique_ptr<Pelmora::WebHost::WebHost> host;

void Frame(void*) { host->Frame(); }

}  // namespace

extern "C" {

// The visitor's finger on the canvas, in screen pixels from the bottom left; phase 0 down,
// 1 moved, 2 up.
EMSCRIPTEN_KEEPALIVE void pelmora_web_touch(int phase, float x, float y) {
  if (!host) return;
  auto& input = host->GetEngine().GetInput();
  const Pelmora::Platform::Vector2 at{x, y};
  if (phase == 0) input.Press(0, at);
  if (phase == 1) input.MoveTo(0, at);
  if (phase == 2) input.Release(0, at);
}

EMSCRIPTEN_KEEPALIVE void pelmora_web_back() {
  if (!host) return;
  host->GetEngine().GetInput().QueueKeyDown(Pelmora::Platform::Key::Back);
  host->GetEngine().GetInput().QueueKeyUp(Pelmora::Platform::Key::Back);
}

// One XR frame's viewer, as WebXR gives it (position, orientation), with the vertical field of
// view in degrees and the screen in pixels.
EMSCRIPTEN_KEEPALIVE void pelmora_web_xr_frame(float px, float py, float pz, float qx, float qy, float qz, float qw,
                                               float fieldOfView, float width, float height) {
  if (!host) return;
  host->Xr().Frame(Pelmora::Platform::Web::FromXr({px, py, pz}, {qx, qy, qz, qw}), fieldOfView, {width, height});
}

// A finger down in an XR session, once the browser's hit test of its ray answered: `count`
// points of WebXR's world (three floats each), nearest first.
EMSCRIPTEN_KEEPALIVE void pelmora_web_xr_touch(float x, float y, int count, const float* points) {
  if (!host) return;
  std::vector<Pelmora::Platform::Vector3> hits;
  for (int i = 0; i < count; ++i)
    hits.push_back(Pelmora::Platform::Web::FromXr({points[3 * i], points[3 * i + 1], points[3 * i + 2]}, {}).position);
  host->Xr().Hits({x, y}, std::move(hits));
  host->GetEngine().GetInput().Press(0, {x, y});
}

// The visitor's photo of their wall, `width` metres wide, hung in the simulated room as --wall
// does on the desktop: `rgba` is taken over.
EMSCRIPTEN_KEEPALIVE int pelmora_web_wall(std::uint8_t* rgba, int width, int height, float metres) {
  auto texture = std::make_shared<Pelmora::Platform::Texture>();
  texture->width = width;
  texture->height = height;
  texture->rgba = std::vector<std::uint8_t>(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
  std::free(rgba);
  return host && metres > 0 && host->HangWallPhoto(std::move(texture), metres) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void pelmora_web_xr_end() {
  if (host) host->Xr().End();
}

// A link handed over while the app runs (the page's address changed, a QR code read).
EMSCRIPTEN_KEEPALIVE void pelmora_web_link(const char* url) { Pelmora::Platform::DeepLinkReceiver::Activate(url); }
}

int main(int argc, char** argv) {
  Pelmora::Platform::Log::AddSink(Pelmora::Platform::Log::ConsoleSink(stderr, Pelmora::Platform::LogLevel::Info));
  auto options = Pelmora::WebHost::ParseWebOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "pelmora: %s\n", options.error().c_str());
    return 2;
  }
  host = std::make_unique<Pelmora::WebHost::WebHost>(*options);
  emscripten_set_main_loop_arg(Frame, nullptr, 0, false);
  return 0;
}
