#include "runner/ScanCommand.h"

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/screens/Screens.h"
#include "host/Display.h"
#include "host/Visitor.h"
#include "messages/Dict.h"
#include "platform/services/Camera.h"
#include "platform/text/LinkQuery.h"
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
    "Reports `preview: WxH, ratio R` once the screen's camera preview shows its first picture and\n"
    "`qr: TEXT` for each code read; ends when every file has been seen.\n"
    "\n"
    "options:\n";

// Reports the QR screen's camera preview once it shows a picture: its size and the ratio its
// fitter keeps. Sits on the preview's object after DeviceCam, so it reads this frame's values.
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
  Host::CameraSetting camera;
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
  if (window) {
    if (auto display = Host::EnsureDisplay();
        !display && display.error().kind == Host::DisplayError::Kind::ModuleMissing) {
      err << "pelmora: " << display.error().why << "\n";
      return 1;
    }
    if (auto shown = host->OpenWindow(); !shown) {
      err << "pelmora: " << shown.error() << "\n";
      return 2;
    }
  }
  auto decoderCamera = host->ScannerCamera();
  if (!decoderCamera) {
    err << "pelmora: " << decoderCamera.error() << "\n";
    return 1;
  }
  Platform::CameraSource& source = **decoderCamera;

  // In the window, a frame each sixtieth of a second, for the person watching.
  Host::Visitor visitor(*host, options.timeoutSeconds,
                        window ? Host::Pacing::RealTime : Host::Pacing::AsFastAsWorkArrives);
  const Host::VisibleScreen& screen = visitor.Screen();
  const ScreenSettings& settings = host->Config().settings;
  // The way a visitor gets there: the start screen's QR tile.
  visitor.Start();
  visitor.TapButton(SceneObjects::kQRButton);
  bool previewed = false;
  const auto tellPreview = [&] {
    if (previewed) return;
    const auto preview = screen.CameraPreview();
    if (!preview) return;
    previewed = true;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", preview->aspectRatio);
    out << "preview: " << preview->width << "x" << preview->height << ", ratio " << ratio << "\n";
  };
  // A code read from the first frame can leave the screen before a frame is drawn after it: the
  // preview that showed it is told first.
  auto scanned = screen.WatchCodes([&](const std::string& text) {
    tellPreview();
    out << "qr: " << OneLine(text) << "\n";
  });
  // A file that cannot be read is told as it is passed over; the camera goes on with the next.
  std::size_t told = 0;
  const auto tellSkipped = [&] {
    const std::vector<std::string> skipped = source.Skipped();
    for (; told < skipped.size(); ++told) err << "pelmora: " << OneLine(skipped[told]) << "\n";
  };
  const Host::RunEnd ended = visitor.RunUntil(
      [&] {
        if (screen.SceneName() == settings.contentScene) return true;
        if (host->WindowClosed()) return true;
        const auto state = source.State();
        return (state == Platform::CameraState::Ended || state == Platform::CameraState::Failed) &&
               host->ScannerIdle() && host->GetEngine().Queue().Empty();
      },
      [&](const Host::FrameTime&) {
        tellSkipped();
        tellPreview();
      });
  scanned.Disconnect();
  tellSkipped();
  // A camera of files fails only on its last file, which the line above has told already.
  if (source.State() == Platform::CameraState::Failed && (told == 0 || source.Skipped().back() != source.Error()))
    err << "pelmora: the camera failed: " << source.Error() << "\n";
  if (screen.SceneName() == settings.contentScene)
    return RunVisitOn(
        *host, options, [](Host::Visitor&) {}, out, err);

  Report report(*host);
  if (ended == Host::RunEnd::TimedOut)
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
      "would: it needs an id, and a height or width must be a number of centimetres, up to 2000.\n"
      "\n"
      "options:\n" +
      table.Help();
  if (auto status = table.Parse(argc, argv, usage, out, err)) return *status;

  // The link read by the default parameter names, as a scanning app reads it.
  const auto parameters = Platform::ParseLinkQuery(link);
  const auto id = parameters.find("id");
  if (id == parameters.end() || id->second.empty()) {
    err << "pelmora: " << Dict::GetHumanReadable(Dict::Error::INVALID_URL, Language::EN) << ": " << link
        << " names no id.\n";
    return 1;
  }
  for (const char* size : {"height", "width"}) {
    const auto value = parameters.find(size);
    if (value != parameters.end() && !Platform::ParseLinkSize(value->second)) {
      err << "pelmora: the " << size << " " << value->second << " is no number of centimetres above 0 and up to "
          << Platform::FormatFloat(Platform::kMaxLinkSizeCentimetres) << "; the app would read it as no size at all.\n";
      return 1;
    }
  }
  if (auto written = Host::WriteQRCodePng(link, file, 8); !written) {
    err << "pelmora: " << written.error() << "\n";
    return 1;
  }
  out << "qr: " << file.string() << "\n";
  return 0;
}

}  // namespace Pelmora::Runner
