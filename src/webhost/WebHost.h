#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ScreenConfig.h"
#include "platform/core/Result.h"
#include "platform/scene/Engine.h"
#include "platform/services/ScreenRenderer.h"

namespace Pelmora::Platform::Desktop {
class SimulatedRoom;
}
namespace Pelmora::Platform::Web {
class WebCanvas;
class WebUi;
class WebXrSession;
}  // namespace Pelmora::Platform::Web

namespace Pelmora::WebHost {

// What the page starts the app with: its arguments, `--shop URL`, `--language EN|NL`,
// `--loader NAME` and `--link URL` (the page's own address, a deep link when it names an id).
struct WebOptions {
  std::string shop;
  Language language = Language::EN;
  ContentLoader loader = ContentLoader::WooCommerceStore;
  std::optional<std::string> link;
};

// Reads the page's arguments. A page is read by everyone who opens it: an argument that would
// put the shop's secret in it (an account, or the keyed loader that needs one) is refused, with
// why.
Platform::Result<WebOptions> ParseWebOptions(const std::vector<std::string>& arguments);

// The app in a browser page: the engine with the browser's services (fetch, the page's decoders,
// IndexedDB, the canvas, toasts, downloads, the camera) and the simulated room where the phone
// offers no AR, the app's scenes in the catalogue, and the page's address as the first deep link.
class WebHost {
 public:
  explicit WebHost(const WebOptions& options);
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // One frame of the app, then the canvas when its picture or its widgets changed.
  void Frame();
  Platform::Engine& GetEngine() { return *engine_; }
  // Hangs the visitor's photo of their wall, `metres` wide, in the simulated room; false when
  // the room has no wall.
  bool HangWallPhoto(std::shared_ptr<const Platform::Texture> photo, float metres);
  // The AR session: the browser's WebXR once the page started one, the simulated room before.
  Platform::Web::WebXrSession& Xr() { return *xr_; }

 private:
  ScreenConfig config_;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room_;
  std::shared_ptr<Platform::Web::WebXrSession> xr_;
  std::unique_ptr<Platform::Engine> engine_;
  std::unique_ptr<Platform::Web::WebCanvas> canvas_;
  std::unique_ptr<Platform::Web::WebUi> ui_;
  std::optional<Platform::SceneSnapshot> shown_;
  std::string shownUi_;
};

// Whether two snapshots draw the same picture.
bool SamePicture(const Platform::SceneSnapshot& a, const Platform::SceneSnapshot& b);

}  // namespace Pelmora::WebHost
