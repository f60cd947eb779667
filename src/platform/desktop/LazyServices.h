#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/desktop/CameraSetting.h"
#include "platform/services/Cameras.h"
#include "platform/services/ModelImporter.h"
#include "platform/services/QRDecoder.h"
#include "platform/services/Video.h"
#include "platform/services/WebView.h"

namespace Pelmora::Platform {
class HttpClient;
class MainThreadQueue;
}  // namespace Pelmora::Platform

namespace Pelmora::Platform::Desktop {

// The services whose libraries only some runs need (3D models, video, cameras, QR decoding, web
// views), each loading its module (Modules.h) the first time it is asked for something. When a
// module cannot be loaded, the error is logged once and every request fails the way the
// service's callers already handle: a model import fails with the error, a video or camera does
// not open, there are no cameras, the QR decoder does not start, and a scene's web view stays
// empty.

class LazyModelImporter final : public ModelImporter {
 public:
  LazyModelImporter(MainThreadQueue& queue, std::shared_ptr<HttpClient> http);
  void Import(const std::string& url, const std::string& extension, std::function<void(ModelResult)> done) override;

 private:
  MainThreadQueue& queue_;
  std::shared_ptr<HttpClient> http_;
  std::shared_ptr<ModelImporter> loaded_;
  std::optional<std::string> error_;
};

class LazyVideoService final : public VideoService {
 public:
  std::unique_ptr<VideoStream> Open(const std::filesystem::path& file, bool withSound) override;

 private:
  std::shared_ptr<VideoService> loaded_;
  std::optional<std::string> error_;
};

// The cameras as GstCameraList makes them, the list made at the first question.
class LazyCameraList final : public CameraList {
 public:
  LazyCameraList(std::vector<CameraSetting> configured, bool findWebcams);

  std::vector<CameraDevice> Devices() override;
  std::unique_ptr<CameraSource> Open(const std::string& name, int width, int height) override;
  CameraMounting Mounting(const std::string& name) const override;

  // The QR decoder's camera: the one a preview prefers, chosen when it starts, sharing the
  // preview's feed (GstCameraList::DecoderCamera). Why not when the module cannot be loaded.
  Result<std::shared_ptr<CameraSource>> DecoderCamera();

 private:
  // None once the module could not be loaded.
  CameraList* Loaded() const;

  std::vector<CameraSetting> configured_;
  bool findWebcams_;
  mutable std::shared_ptr<CameraList> loaded_;
  mutable std::shared_ptr<CameraSource> decoderCamera_;
  mutable std::optional<std::string> error_;
};

// ZXingQRDecoder on the decoder camera of `cameras`, both made when the decoder is first
// started or its camera first asked for. `beforeFrame` and `queue` (the engine's) must outlive
// it.
class LazyQRDecoder final : public QRDecoder {
 public:
  LazyQRDecoder(std::shared_ptr<LazyCameraList> cameras, Event<>& beforeFrame, MainThreadQueue& queue);

  void Start() override;
  void Stop() override;
  void Reset() override;
  bool Running() const override { return loaded_ && loaded_->Running(); }

  // The camera the decoder reads, or why there is none (a module is missing).
  Result<CameraSource*> Camera();
  // No frame is being decoded and no result waits to be delivered.
  bool Idle() const;

 private:
  QRDecoder* Loaded();

  std::shared_ptr<LazyCameraList> cameras_;
  Event<>& beforeFrame_;
  MainThreadQueue& queue_;
  std::shared_ptr<CameraSource> camera_;
  std::shared_ptr<QRDecoder> loaded_;
  std::function<bool()> idle_;
  std::optional<std::string> error_;
  ScopedConnection scanned_;
};

// WebKitViewFactory's views, on the engine's `beforeFrame` (which must outlive it), the gtk module
// loaded for the first one. Where they show is the run's to say: until it does, a scene's web
// view stays empty, as in a scripted visit that has no page to show.
class LazyWebViewFactory final : public WebViewFactory {
 public:
  enum class Placement {
    None,         // no views: a scene's web view stays empty
    OwnWindows,   // each view in a window of its own
    InAppWindow,  // without a window, for the app's window to show in place
  };

  explicit LazyWebViewFactory(Event<>& beforeFrame) : beforeFrame_(beforeFrame) {}

  // Before the first view: the views after it come from the same engine factory.
  void SetPlacement(Placement placement) { placement_ = placement; }
  std::shared_ptr<WebView> Create() override;

 private:
  Event<>& beforeFrame_;
  Placement placement_ = Placement::None;
  std::shared_ptr<WebViewFactory> loaded_;
  std::optional<std::string> error_;
};

}  // namespace Pelmora::Platform::Desktop
