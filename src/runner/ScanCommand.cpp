#include "runner/ScanCommand.h"

#include <functional>
#include <ostream>

#include "app/AppController.h"
#include "links/LinkController.h"
#include "links/QRController.h"
#include "messages/Dict.h"
#include "platform/desktop/gstreamer/GstCamera.h"
#include "platform/desktop/zxing/QRCodeWriter.h"
#include "platform/desktop/zxing/ZXingQRDecoder.h"
#include "platform/text/TextFormat.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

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
    "Reports `qr: TEXT` for each code read; ends when every file has been seen.\n"
    "\n"
    "options:\n";

}  // namespace

int RunScanCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  ScanOptions options;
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
      .Check([&options]() -> std::optional<std::string> {
        if (options.files.empty() && !options.camera) return "a FILE or --camera DEVICE is needed.";
        if (!options.files.empty() && options.camera) return "FILE and --camera do not go together.";
        return std::nullopt;
      });
  if (auto status = table.Parse(argc, argv, kScanIntroduction + table.Help() + "\n" + kAccountAndStatusHelp, out, err))
    return *status;

  std::string error;
  auto host = DesktopHost::Start(options, error);
  if (!host) {
    err << "pelmora: " << error << "\n";
    return 1;
  }
  Platform::Engine& engine = host->GetEngine();
  using Platform::CameraOptions;
  auto camera = std::make_shared<Platform::Desktop::GstCamera>(
      options.camera ? CameraOptions::Device(*options.camera, Platform::PixelFormat::Grey)
                     : CameraOptions::Files(options.files, Platform::PixelFormat::Grey));
  auto decoder = std::make_shared<Platform::Desktop::ZXingQRDecoder>(camera, engine.OnBeforeFrame, engine.Queue());
  engine.GetServices().qr = decoder;

  const Settings& settings = host->Config().settings;
  engine.LoadScene(settings.startScene);
  engine.Step();
  if (auto* app = engine.CurrentScene()->FindComponent<AppController>()) app->GoTo(settings.qrScene);
  engine.Step();
  Platform::ScopedConnection scanned;
  if (auto* qr = engine.CurrentScene()->FindComponent<QRController>())
    scanned = qr->OnQRScanned.Subscribe([&out](const std::string& text) { out << "qr: " << OneLine(text) << "\n"; });

  const bool ended = host->StepUntil(
      [&] {
        if (engine.CurrentSceneName() == settings.contentScene) return true;
        const auto state = camera->State();
        return (state == Platform::CameraState::Ended || state == Platform::CameraState::Failed) && decoder->Idle() &&
               engine.Queue().Empty();
      },
      options.timeoutSeconds);
  scanned.Disconnect();
  if (camera->State() == Platform::CameraState::Failed)
    err << "pelmora: the camera failed: " << camera->Error() << "\n";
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
  if (auto problem = Platform::Desktop::WriteQRCodePng(link, file)) {
    err << "pelmora: " << *problem << "\n";
    return 1;
  }
  out << "qr: " << file.string() << "\n";
  return 0;
}

}  // namespace Pelmora::Runner
