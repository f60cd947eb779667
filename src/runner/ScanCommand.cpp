#include "runner/ScanCommand.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>

#include "app/AppController.h"
#include "app/screens/Screens.h"
#include "host/FrameLoop.h"
#include "links/LinkController.h"
#include "links/QRController.h"
#include "messages/Dict.h"
#include "platform/desktop/LazyServices.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/gtk/GtkModule.h"
#include "platform/desktop/zxing/ZXingModule.h"
#include "platform/text/TextFormat.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"
#include "ui/DeviceCam.h"

namespace Pelmora::Runner {

namespace {

struct ScanOptions : OpenOptions {
  std::vector<std::string> files;
  std::optional<std::string> camera;
};

constexpr const char* kScanIntroduction =
    "usage: pelmora scan [options] FILE...\n"
    "       pelmora scan [options] --camera DEVICE\n"
    "\n"
    "Opens the QR screen, whose camera sees each picture or video in turn (or the webcam). A\n"
    "code that holds a content link opens the artwork, which is then placed as `open` does.\n"
    "Reports `preview: WxH, ratio R` once the screen's camera preview shows its first picture and\n"
    "`qr: TEXT` for each code read; ends when every file has been seen.\n"
    "\n"
    "options:\n";

// Reports the QR screen's camera preview once it shows a picture: its size and the ratio its
// fitter keeps. Sits on the preview's object after DeviceCam, so it reads this frame's values.
class PreviewReport : public Platform::Component {
 public:
  std::ostream* out = nullptr;

 protected:
  void OnFrame() override {
    const auto* cam = GetObject().GetComponent<DeviceCam>();
    const auto* texture = cam && cam->CamAvailable() ? cam->CameraTexture() : nullptr;
    if (reported_ || !out || !texture || texture->Height() <= 0) return;
    reported_ = true;
    const auto* fit = cam->fit.get();
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", fit ? fit->aspectRatio : 0.0f);
    *out << "preview: " << texture->Width() << "x" << texture->Height() << ", ratio " << ratio << "\n";
  }

 private:
  bool reported_ = false;
};

}  // namespace

int RunScanCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ScanOptions options;
  bool window = false;
  OptionTable table;
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  table
      .Words(
          "FILE",
          [&options](const std::string& file) -> std::optional<std::string> {
            options.files.push_back(file);
            return std::nullopt;
          },
          0)
      .Value("--camera", "DEVICE", "a webcam's device node (such as /dev/video0) instead of files",
             [&options](const std::string& device) -> std::optional<std::string> {
               options.camera = device;
               return std::nullopt;
             })
      .Flag("--window", "show the QR screen with the camera's live preview while it reads (needs a display)",
            [&window] { window = true; })
      .Check([&options]() -> std::optional<std::string> {
        if (options.files.empty() && !options.camera) return "a FILE or --camera DEVICE is needed.";
        if (!options.files.empty() && options.camera) return "FILE and --camera do not go together.";
        return std::nullopt;
      });
  if (auto status = table.Parse(argc, argv, kScanIntroduction + table.Help() + "\n" + kAccountAndStatusHelp, out, err))
    return *status;

  // One camera: the files (read frame by frame, so the decoder sees each) or the webcam; the
  // QR screen's preview and the decoder read it through one pipeline.
  Platform::Desktop::CameraSetting camera;
  if (options.camera) {
    camera.name = *options.camera;
    camera.device = *options.camera;
  } else {
    camera.name = "files";
    camera.files = options.files;
    camera.paced = false;
  }
  options.cameras = {camera};
  options.findWebcams = false;
  if (window) options.realTime = true;

  auto host = StartHost(options, err);
  if (!host) return 1;
  std::string error;
  Platform::Engine& engine = host->GetEngine();
  std::shared_ptr<Platform::Desktop::AppWindow> shown;
  if (window) {
    const auto* gtk = Platform::Desktop::LoadModuleTable<Platform::Desktop::GtkModule>("gtk", error);
    if (!gtk) {
      err << "pelmora: " << error << "\n";
      return 1;
    }
    shown = gtk->openWindow(engine, host->Room(), {}, error);
    if (!shown) {
      err << "pelmora: " << error << "\n";
      return 2;
    }
  }
  Platform::Desktop::LazyQRDecoder& decoder = host->QRDecoder();
  Platform::CameraSource* decoderCamera = decoder.Camera();
  if (!decoderCamera) {
    err << "pelmora: " << decoder.Error() << "\n";
    return 1;
  }
  Platform::CameraSource& source = *decoderCamera;

  const ScreenSettings& settings = host->Config().settings;
  engine.LoadScene(settings.startScene);
  engine.Step();
  if (auto* app = engine.CurrentScene()->FindComponent<AppController>()) app->GoTo(settings.qrScene);
  engine.Step();
  Platform::ScopedConnection scanned;
  if (auto* qr = engine.CurrentScene()->FindComponent<QRController>())
    scanned = qr->OnQRScanned.Subscribe([&out](const std::string& text) { out << "qr: " << OneLine(text) << "\n"; });
  // The preview's size once its first picture shows, read in the frame that shows it (a code
  // read in that same frame changes the scene before the frame ends).
  if (Platform::Object* previewObject = engine.CurrentScene()->Find(SceneObjects::kQRPreview))
    previewObject->AddComponent<PreviewReport>().out = &out;

  const bool ended = Host::Run(
                         engine,
                         [&] {
                           if (engine.CurrentSceneName() == settings.contentScene) return true;
                           if (shown && shown->Closed()) return true;
                           const auto state = source.State();
                           return (state == Platform::CameraState::Ended || state == Platform::CameraState::Failed) &&
                                  decoder.Idle() && engine.Queue().Empty();
                         },
                         // In the window, a frame each sixtieth of a second, for the person watching.
                         shown ? Host::Pacing::RealTime : Host::Pacing::AsFastAsWorkArrives,
                         options.timeoutSeconds) == Host::RunEnd::Done;
  scanned.Disconnect();
  if (source.State() == Platform::CameraState::Failed) err << "pelmora: the camera failed: " << source.Error() << "\n";
  if (engine.CurrentSceneName() == settings.contentScene)
    return RunVisitOn(
        *host, options, [] {}, out, err);

  Report report(*host);
  if (!ended)
    report.NotPlacedBecause("no content link was read before --timeout ran out");
  else
    report.NotPlacedBecause("no code held a content link");
  return report.Write(out);
}

int RunQRCodeCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string link;
  std::filesystem::path file = "pelmora-qr.png";
  OptionTable table;
  table
      .Word("LINK",
            [&link](const std::string& value) -> std::optional<std::string> {
              link = value;
              return std::nullopt;
            })
      .Value("--out", "FILE", "where the PNG goes (default: pelmora-qr.png)",
             [&file](const std::string& value) -> std::optional<std::string> {
               file = value;
               return std::nullopt;
             });
  const std::string usage =
      "usage: pelmora qr [--out FILE] [--] LINK\n"
      "\n"
      "Writes a printable QR code (PNG) for a content link, after reading the link as the app\n"
      "would: it needs an id, and a height or width must be a number of centimetres.\n"
      "\n"
      "options:\n" +
      table.Help();
  if (auto status = table.Parse(argc, argv, usage, out, err)) return *status;

  // The link read by the default parameter names, as a scanning app reads it.
  const auto parameters = LinkController::ParseUrl(link);
  const auto id = parameters.find("id");
  if (id == parameters.end() || id->second.empty()) {
    err << "pelmora: " << Dict::GetHumanReadable(Dict::Error::INVALID_URL, Language::EN) << ": " << link
        << " names no id.\n";
    return 1;
  }
  for (const char* size : {"height", "width"}) {
    const auto value = parameters.find(size);
    if (value != parameters.end() && !Platform::TryParseFloat(value->second)) {
      err << "pelmora: the " << size << " " << value->second
          << " is no number; the app would read it as no size at all.\n";
      return 1;
    }
  }
  std::string error;
  const auto* zxing = Platform::Desktop::LoadModuleTable<Platform::Desktop::ZXingModule>("zxing", error);
  if (!zxing) {
    err << "pelmora: " << error << "\n";
    return 1;
  }
  if (auto problem = zxing->writeQRCodePng(link, file, 8)) {
    err << "pelmora: " << *problem << "\n";
    return 1;
  }
  out << "qr: " << file.string() << "\n";
  return 0;
}

}  // namespace Pelmora::Runner
