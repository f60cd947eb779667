#pragma once

#include <memory>

namespace Pelmora::Platform {

class HttpClient;
class ARSession;
class ModelImporter;
class ScreenRenderer;
class Toast;
class KeyValueStore;
class SystemBrowser;
class QRDecoder;
class WebViewFactory;
class Screen;
class VideoService;
class CameraList;
class BackgroundWork;
class DisplayClock;

// The phone's services as the running app sees them. A desktop run fills them with the
// implementations in platform/desktop; tests put in what they need.
struct Services {
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<ARSession> ar;
  std::shared_ptr<ModelImporter> models;
  std::shared_ptr<ScreenRenderer> screens;
  std::shared_ptr<Toast> toast;
  std::shared_ptr<KeyValueStore> store;
  std::shared_ptr<SystemBrowser> browser;
  std::shared_ptr<QRDecoder> qr;
  std::shared_ptr<WebViewFactory> webViews;
  std::shared_ptr<Screen> screen;
  std::shared_ptr<VideoService> video;
  std::shared_ptr<CameraList> cameras;
  std::shared_ptr<BackgroundWork> background;
  // Only while the app shows on a display that paces frames (a window); none in scripted runs.
  std::shared_ptr<DisplayClock> display;
};

}  // namespace Pelmora::Platform
