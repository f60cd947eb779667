/*
 * Stands in for services that live in loadable modules, and loads each module at the first request
 * that needs it. Each service keeps either the loaded implementation, to which it forwards, or the
 * error, which stops further attempts. The QR decoder builds on the camera list, so its first use
 * can load two modules: the one for cameras, then its own.
 */
#include "platform/desktop/LazyServices.h"

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/assimp/AssimpModule.h"
#include "platform/desktop/gstreamer/GstreamerModule.h"
#include "platform/desktop/gtk/GtkModule.h"
#include "platform/desktop/zxing/ZXingModule.h"

namespace Pelmora::Platform::Desktop {
namespace {

// The module's table, or none once it failed (logged the first time only).
template <class Table>
const Table* TableOf(const std::string& name, std::optional<std::string>& error) {
  // An error kept from an earlier call ends the matter here, so a missing module is neither looked
  // for nor logged again.
  if (error) return nullptr;
  auto table = LoadModuleTable<Table>(name);
  if (table) return *table;
  error = std::move(table).error();
  Log::Error(*error);
  return nullptr;
}

}  // namespace

LazyModelImporter::LazyModelImporter(MainThreadQueue& queue, std::shared_ptr<HttpClient> http)
    : queue_(queue), http_(std::move(http)) {}

void LazyModelImporter::Import(const std::string& url, const std::string& extension,
                               std::function<void(ModelResult)> done) {
  if (!loaded_)
    if (const auto* module = TableOf<AssimpModule>("assimp", error_)) loaded_ = module->importer(queue_, http_);
  if (loaded_) return loaded_->Import(url, extension, std::move(done));
  // Later, as a download would end: the caller is not called back from inside its own call.
  queue_.Post([done = std::move(done), error = *error_] { done(Unexpected(error)); });
}

std::unique_ptr<VideoStream> LazyVideoService::Open(const std::filesystem::path& file, bool withSound) {
  if (!loaded_)
    if (const auto* module = TableOf<GstreamerModule>("gstreamer", error_)) loaded_ = module->video();
  return loaded_ ? loaded_->Open(file, withSound) : nullptr;
}

LazyCameraList::LazyCameraList(std::vector<CameraSetting> configured, bool findWebcams)
    : configured_(std::move(configured)), findWebcams_(findWebcams) {}

// Const because Mounting needs it too, hence the mutable members. The list and the decoder's
// camera come from the same call and are stored together.
CameraList* LazyCameraList::Loaded() const {
  if (!loaded_)
    if (const auto* module = TableOf<GstreamerModule>("gstreamer", error_)) {
      auto made = module->cameras(configured_, findWebcams_);
      loaded_ = std::move(made.list);
      decoderCamera_ = std::move(made.decoderCamera);
    }
  return loaded_.get();
}

std::vector<CameraDevice> LazyCameraList::Devices() {
  auto* cameras = Loaded();
  return cameras ? cameras->Devices() : std::vector<CameraDevice>{};
}

std::unique_ptr<CameraSource> LazyCameraList::Open(const std::string& name, int width, int height) {
  auto* cameras = Loaded();
  return cameras ? cameras->Open(name, width, height) : nullptr;
}

CameraMounting LazyCameraList::Mounting(const std::string& name) const {
  auto* cameras = Loaded();
  return cameras ? cameras->Mounting(name) : CameraMounting{};
}

Result<std::shared_ptr<CameraSource>> LazyCameraList::DecoderCamera() {
  if (Loaded()) return decoderCamera_;
  return Unexpected(*error_);
}

LazyQRDecoder::LazyQRDecoder(std::shared_ptr<LazyCameraList> cameras, Event<>& beforeFrame, MainThreadQueue& queue)
    : cameras_(std::move(cameras)), beforeFrame_(beforeFrame), queue_(queue) {}

// Gets the camera first, then the module, then the decoder made from both. A failure at either of
// the first two steps leaves error_ set, and later calls return null at once.
QRDecoder* LazyQRDecoder::Loaded() {
  if (loaded_ || error_) return loaded_.get();
  auto camera = cameras_->DecoderCamera();
  if (!camera) {
    // Only copied, not logged: the camera list logged it when its own load failed.
    error_ = std::move(camera).error();
    return nullptr;
  }
  const auto* module = TableOf<ZXingModule>("zxing", error_);
  if (!module) return nullptr;
  // Kept only once the decoder's module is there, so a failed load leaves camera_ empty.
  camera_ = std::move(*camera);
  auto made = module->decoder(camera_, beforeFrame_, queue_);
  loaded_ = std::move(made.decoder);
  idle_ = std::move(made.idle);
  // Passes the inner decoder's scans on to this object's own subscribers, and is connected before
  // Start can reach the inner decoder.
  scanned_ = loaded_->OnScanFinished.Subscribe(OnScanFinished.Raiser());
  return loaded_.get();
}

void LazyQRDecoder::Start() {
  if (auto* decoder = Loaded()) decoder->Start();
}

void LazyQRDecoder::Stop() {
  // Stopping or resetting a decoder that was never loaded has nothing to act on, so neither loads
  // a module.
  if (loaded_) loaded_->Stop();
}

void LazyQRDecoder::Reset() {
  if (loaded_) loaded_->Reset();
}

Result<CameraSource*> LazyQRDecoder::Camera() {
  if (!Loaded()) return Unexpected(*error_);
  return camera_.get();
}

bool LazyQRDecoder::Idle() const { return !loaded_ || idle_(); }

std::shared_ptr<WebView> LazyWebViewFactory::Create() {
  // Comes before the load, so a run that shows no views never loads the module.
  if (placement_ == Placement::None) return nullptr;
  if (!loaded_)
    if (const auto* module = TableOf<GtkModule>("gtk", error_)) {
      // Whether views get their own windows is settled by this one call; later views come from the
      // factory it returns.
      auto opened = module->openWebViews(beforeFrame_, placement_ == Placement::OwnWindows);
      if (opened) {
        loaded_ = std::move(*opened);
      } else {
        // The module loaded but could not open its views. Storing the error makes TableOf return
        // null from then on, so opening is not tried again for each view.
        error_ = std::move(opened).error();
        Log::Error(*error_);
      }
    }
  return loaded_ ? loaded_->Create() : nullptr;
}

}  // namespace Pelmora::Platform::Desktop
