/*
 * Runs the app inside a web page. The page's arguments are checked and become options, from which
 * the constructor fills the configuration, puts the browser's services into the engine and loads
 * the start scene. From then on each frame steps the engine, takes a snapshot of the scene and a
 * description of its widgets, and draws only when one of them differs from what was last shown.
 * The simulated room is one shared object: the AR session, both screen services and the canvas all
 * work on it.
 */
#include "webhost/WebHost.h"

#include "app/ProcessState.h"
#include "app/screens/Screens.h"
#include "favourites/Favourites.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/web/WebCamera.h"
#include "platform/web/WebCanvas.h"
#include "platform/web/WebHttpClient.h"
#include "platform/web/WebQRDecoder.h"
#include "platform/web/WebStore.h"
#include "platform/web/WebToast.h"
#include "platform/web/WebUi.h"
#include "platform/web/WebXrSession.h"

namespace Pelmora::WebHost {

using Platform::Unexpected;

Platform::Result<WebOptions> ParseWebOptions(const std::vector<std::string>& arguments) {
  WebOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Tested before a value is looked for, so a last argument --password without a value gets this
    // refusal too, not the one about a missing value.
    if (name == "--user" || name == "--password" || name == "--account")
      return Unexpected(
          "A shop's secret is never put into a page: everyone who opens the page could read it, and with it the "
          "shop's orders and customers. The web app reads the shop's public Store API, which needs no account.");
    if (i + 1 >= arguments.size()) return Unexpected("the page's argument " + name + " has no value");
    // The next argument is taken as the value whatever it looks like, and the index moves past it.
    // When a name is given twice, the later value wins.
    const std::string& value = arguments[++i];
    if (name == "--shop") {
      options.shop = value;
      while (!options.shop.empty() && options.shop.back() == '/') options.shop.pop_back();
    } else if (name == "--language") {
      if (value != "EN" && value != "NL") return Unexpected("the page's language must be EN or NL, not " + value);
      options.language = value == "NL" ? Language::NL : Language::EN;
    } else if (name == "--loader") {
      const auto loader = ParseContentLoader(value);
      if (!loader) return Unexpected("the page names no loader " + value);
      if (*loader == ContentLoader::Shop)
        return Unexpected(
            "The keyed loader needs the shop's secret in the page, where every visitor could read it: a page "
            "reads the shop with the loader woocommerce-store, which needs no account.");
      options.loader = *loader;
    } else if (name == "--link") {
      options.link = value;
    } else {
      return Unexpected("the page gave an unknown argument " + name);
    }
  }
  // Checked after the trailing slashes are gone, so a shop given as "/" is refused like a missing
  // one.
  if (options.shop.empty()) return Unexpected("the page names no shop (--shop)");
  return options;
}

bool SamePicture(const Platform::SceneSnapshot& a, const Platform::SceneSnapshot& b) {
  // Equal picture counts are settled here, so the loop below can index both lists with i. The
  // lists are compared in order: the same pictures in another order count as a change.
  if (!(a.camera.position == b.camera.position && a.camera.rotation == b.camera.rotation &&
        a.verticalFieldOfView == b.verticalFieldOfView && a.screenSize == b.screenSize &&
        a.pictures.size() == b.pictures.size()))
    return false;
  for (std::size_t i = 0; i < a.pictures.size(); ++i) {
    const auto& p = a.pictures[i];
    const auto& q = b.pictures[i];
    if (p.corners != q.corners || p.texture != q.texture || (p.texture && p.texture->version != q.texture->version))
      return false;
  }
  return true;
}

WebHost::WebHost(const WebOptions& options) {
  // Comes first, so that the state set further down, such as the favourites' store, is set on a
  // fresh start.
  ResetProcessState();
  config_.shop = options.shop;
  config_.site = options.shop;
  config_.loader = options.loader;
  config_.settings.language = options.language;
  config_.galleryFolder = "Pelmora";

  // Must exist before the services, several of which are given its queue.
  engine_ = std::make_unique<Platform::Engine>(std::make_unique<Platform::RealClock>());
  room_ = Platform::Desktop::SimulatedRoom::Default();
  auto& services = engine_->GetServices();
  services.http = std::make_shared<Platform::Web::WebHttpClient>(engine_->Queue());
  xr_ = std::make_shared<Platform::Web::WebXrSession>(room_);
  services.ar = xr_;
  services.screens = std::make_shared<Platform::Web::WebScreenRenderer>(engine_->Queue(), room_);
  services.toast = std::make_shared<Platform::Web::WebToast>();
  services.store = std::make_shared<Platform::Web::WebStore>();
  services.screen = std::make_shared<Platform::Desktop::SimulatedScreen>(room_);
  services.qr = std::make_shared<Platform::Web::WebQRDecoder>(engine_->Queue());
  services.cameras = std::make_shared<Platform::Web::WebCameraList>();
  Favourites::SetStore(services.store);
  canvas_ = std::make_unique<Platform::Web::WebCanvas>(room_);
  ui_ = std::make_unique<Platform::Web::WebUi>();

  AddAppScenes(engine_->Catalogue(), config_);
  // Handed over before the start scene loads, so the link is already waiting when that scene comes
  // up.
  if (options.link) Platform::DeepLinkReceiver::Activate(*options.link);
  engine_->LoadScene(config_.settings.startScene);
}

WebHost::~WebHost() {
  // The engine goes first, while the canvas, the widgets and the favourites' store are still
  // there. Left to the member order, the canvas and the widgets would be destroyed before it.
  engine_.reset();
  Favourites::SetStore(nullptr);
}

bool WebHost::HangWallPhoto(std::shared_ptr<const Platform::Texture> photo, float metres) {
  // The room behind the pictures changed: the next frame draws it again.
  shown_.reset();
  return room_->HangPhoto(std::move(photo), metres);
}

void WebHost::Frame() {
  engine_->Step();
  auto snapshot = Platform::SnapshotOf(*engine_);
  if (!snapshot) return;
  // Nothing has been shown before the first frame or after a new wall photo, and both count as a
  // change.
  const bool roomChanged = !shown_ || !SamePicture(*shown_, *snapshot);
  std::string widgets =
      engine_->CurrentScene() ? ui_->Describe(*engine_->CurrentScene(), snapshot->screenSize.y) : "[]";
  // When only the widgets changed, the code goes on but skips both drawing calls, so the picture
  // on the canvas stays as it is.
  if (!roomChanged && widgets == shownUi_) return;
  if (roomChanged && xr_->Active())
    canvas_->ShowOverCamera(*snapshot, *ui_);
  else if (roomChanged)
    canvas_->Show(*snapshot);
  canvas_->ShowWidgets(widgets);
  // Moved only now, since the drawing above still reads both.
  shown_ = std::move(snapshot);
  shownUi_ = std::move(widgets);
}

}  // namespace Pelmora::WebHost
