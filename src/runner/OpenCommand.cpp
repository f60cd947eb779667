#include "runner/OpenCommand.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "app/AppController.h"
#include "app/ProcessState.h"
#include "ar/ARController.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteButton.h"
#include "favourites/Favourites.h"
#include "messages/Messages.h"
#include "platform/desktop/DataFolders.h"
#include "platform/desktop/assimp/AssimpModelImporter.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "platform/scene/Engine.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/services/Toast.h"
#include "platform/ui/Widgets.h"
#include "runner/DemoShop.h"
#include "runner/Scenes.h"

namespace Pelmora::Runner {

using Platform::Engine;
using Platform::Object;

namespace {

// Mirrors log lines to the console at or above the chosen level while the run lasts.
class ConsoleLog {
 public:
  explicit ConsoleLog(Platform::LogLevel minimum)
      : id_(Platform::Log::AddSink(Platform::Log::ConsoleSink(stderr, minimum))) {}
  ~ConsoleLog() { Platform::Log::RemoveSink(id_); }

 private:
  int id_;
};

std::optional<std::shared_ptr<const Platform::Texture>> ReadPicture(const std::filesystem::path& file,
                                                                    std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "Cannot read the wall photo " + file.string() + ".";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = Platform::Desktop::DecodeTexture(bytes);
  if (!decoded.texture) {
    error = "The wall photo " + file.string() + " is no picture: " + decoded.error;
    return std::nullopt;
  }
  return decoded.texture;
}

// The report is one line per item: a text that runs over several lines (a description with
// paragraphs) is joined with single blanks.
std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      blank = !line.empty();
      continue;
    }
    if (blank) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

// What the visitor sees on the current screen.
struct Screen {
  Engine& engine;

  template <class T>
  T* Find() const {
    return engine.CurrentScene() ? engine.CurrentScene()->FindComponent<T>() : nullptr;
  }
  std::vector<std::string> Panels(const std::string& type) const {
    std::vector<std::string> shown;
    if (!engine.CurrentScene()) return shown;
    for (auto* messages : engine.CurrentScene()->FindComponents<Messages>()) {
      Object* panel = messages->GetObject().FindChild(type);
      if (!panel || !panel->ActiveInHierarchy()) continue;
      auto* message = panel->GetComponent<Message>();
      shown.push_back(message && message->messageText ? message->messageText->text : "");
    }
    return shown;
  }
  bool ErrorShown() const { return !Panels("Error").empty(); }
  bool ContentArrived() const {
    auto* ar = Find<ARController>();
    return ar && ar->GetContent() && !ar->Loading();
  }
};

class Visit {
 public:
  Visit(const OpenOptions& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err) {}

  int Run() {
    if (!Prepare()) return 1;
    Platform::DeepLinkReceiver::Activate(options_.link);
    engine_.LoadScene(config_.settings.startScene);

    const bool arrived = StepUntil([&] { return screen_.ContentArrived() || screen_.ErrorShown(); }, true);
    ClearProgress();
    if (arrived && screen_.ContentArrived() && !screen_.ErrorShown()) {
      Tap();
      if (options_.favourite) MarkFavourite();
      if (options_.screenshot) TakeScreenshot();
    } else if (!arrived && !engine_.QuitRequested()) {
      err_ << "pelmora: the artwork did not arrive within " << options_.timeoutSeconds << " s.\n";
    }
    engine_.RunFrames(2);
    return Report();
  }

  // The engine goes first (its scene, then its services), the demo shop last, once no client
  // holds a connection to it.
  ~Visit() { Favourites::SetStore(nullptr); }

 private:
  bool Prepare() {
    std::string error;
    const auto configFile = options_.config.value_or(Settings::DefaultFile());
    auto settings = Settings::Load(configFile, error);
    if (!settings) {
      err_ << "pelmora: " << error << "\n";
      return false;
    }
    if (options_.language) settings->language = *options_.language;
    config_.settings = *settings;

    config_.shop = options_.shop.value_or(settings->shop);
    if (config_.shop.empty()) {
      demoShop_ = std::make_unique<DemoShop>();
      if (!demoShop_->Start()) {
        err_ << "pelmora: the demo shop did not start: " << demoShop_->Error() << "\n";
        return false;
      }
      config_.shop = demoShop_->BaseUrl();
      config_.account = ShopAccount{demoShop_->Account().user, demoShop_->Account().password};
    } else {
      config_.account = LoadShopAccount(*settings, error);
      if (!error.empty()) {
        err_ << "pelmora: " << error << "\n";
        return false;
      }
    }
    while (!config_.shop.empty() && config_.shop.back() == '/') config_.shop.pop_back();

    config_.galleryFolder = settings->galleryFolder.empty() ? Platform::Desktop::DefaultGalleryFolder()
                                                            : std::filesystem::path(settings->galleryFolder);
    config_.screenshotFile = options_.screenshotFile;

    auto room = Platform::Desktop::SimulatedRoom::Default();
    if (options_.wallPhoto) {
      auto photo = ReadPicture(*options_.wallPhoto, error);
      if (!photo) {
        err_ << "pelmora: " << error << "\n";
        return false;
      }
      room->HangPhoto(*photo, options_.wallWidth);
    }
    room_ = room;

    auto& services = engine_.GetServices();
    auto http = std::make_shared<Platform::Desktop::CurlHttpClient>(engine_.Queue());
    services.http = http;
    services.ar = room;
    services.screens = std::make_shared<Platform::Desktop::RoomRenderer>(engine_.Queue(), room);
    services.models = std::make_shared<Platform::Desktop::AssimpModelImporter>(engine_.Queue(), http);
    services.toast = toast_;

    const std::filesystem::path dataFolder = options_.dataDir ? *options_.dataDir
                                             : settings->dataFolder.empty()
                                                 ? Platform::Desktop::DefaultDataFolder()
                                                 : std::filesystem::path(settings->dataFolder);
    Favourites::SetStore(Platform::Desktop::SqliteStore::Open(dataFolder));

    AddAppScenes(engine_.Catalogue(), config_);
    return true;
  }

  // Frames at 60 a second of app time; while the network works, the run waits a little per
  // frame instead of spinning.
  bool StepUntil(const std::function<bool()>& done, bool showProgress) {
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(options_.timeoutSeconds);
    while (!done()) {
      if (!engine_.Step()) return done();
      if (std::chrono::steady_clock::now() - start > limit) return false;
      if (showProgress) Progress(std::chrono::steady_clock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void Progress(std::chrono::steady_clock::duration elapsed) {
    if (!isatty(STDERR_FILENO)) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (seconds - lastProgress_ < 0.1) return;
    lastProgress_ = seconds;
    std::fprintf(stderr, "\rLoading the artwork... %.1f s", seconds);
    std::fflush(stderr);
    progressShown_ = true;
  }

  void ClearProgress() {
    if (!progressShown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progressShown_ = false;
  }

  void Tap() {
    const Platform::Vector2 size = room_->ScreenSize();
    const Platform::Vector2 at{options_.tap.x * size.x, (1 - options_.tap.y) * size.y};
    auto& input = engine_.GetInput();
    input.QueueTouches({{0, at, Platform::TouchPhase::Began}});
    engine_.Step();
    input.QueueTouches({{0, at, Platform::TouchPhase::Ended}});
    engine_.Step();
  }

  Platform::Button* ButtonNamed(Object& under, const char* name) {
    Object* object = under.FindInTree(name);
    return object ? object->GetComponent<Platform::Button>() : nullptr;
  }

  void MarkFavourite() {
    auto* favourite = screen_.Find<FavouriteButton>();
    if (!favourite) return;
    Object& toggle = favourite->GetObject();
    if (toggle.FindChild("StateON")->ActiveSelf()) return;  // already a favourite
    if (auto* off = ButtonNamed(toggle, "StateOFF")) off->Tap();
    engine_.Step();
    // The question appears under the canvas; the visitor answers yes.
    for (auto* dialog : engine_.CurrentScene()->FindComponents<Dialog>(false)) {
      if (auto* yes = ButtonNamed(dialog->GetObject(), "Yes")) {
        yes->Tap();
        break;
      }
    }
    engine_.RunFrames(2);
  }

  void TakeScreenshot() {
    auto* capturerObject = engine_.CurrentScene()->FindRoot(SceneObjects::kCapturer);
    auto* capturer = capturerObject ? capturerObject->GetComponent<Platform::ScreenshotCapturer>() : nullptr;
    Object* shutter = engine_.CurrentScene()->Find(SceneObjects::kScreenshotButton);
    if (!capturer || !shutter) return;
    const int ended = capturer->CapturesEnded();
    shutter->GetComponent<Platform::Button>()->Tap();
    StepUntil([&] { return capturer->CapturesEnded() > ended; }, false);
    engine_.Step();
    for (const auto& path : capturer->SavedPaths()) screenshots_.push_back(path.string());
  }

  int Report() {
    out_ << "scene: " << engine_.CurrentSceneName() << "\n";
    const auto errors = screen_.Panels("Error");
    for (const auto& text : errors) out_ << "error: " << OneLine(text) << "\n";
    for (const auto& text : screen_.Panels("Warning")) out_ << "warning: " << OneLine(text) << "\n";

    auto* ar = screen_.Find<ARController>();
    auto* info = screen_.Find<InfoPanel>();
    if (ar && ar->GetContent() && info) {
      for (const auto* line : {&info->articleCode, &info->title, &info->dimensions, &info->description, &info->price})
        if (*line) out_ << "info: " << OneLine((*line)->text) << "\n";
    }
    if (auto* favourite = screen_.Find<FavouriteButton>())
      out_ << "favourite: " << (favourite->GetObject().FindChild("StateON")->ActiveSelf() ? "on" : "off") << "\n";

    const bool placed = ar && ar->ContentPlaced() && ar->dynamicContent;
    if (placed) {
      const Object& artwork = ar->dynamicContent->GetObject();
      const Platform::Vector3 p = artwork.Position();
      char line[160];
      std::snprintf(line, sizeof line, "artwork: placed at (%.2f, %.2f, %.2f), %.2f m wide", p.x, p.y, p.z,
                    artwork.LossyScale().x);
      out_ << line << "\n";
    } else {
      out_ << "artwork: not placed\n";
    }
    for (const auto& path : screenshots_) out_ << "screenshot: " << path << "\n";
    for (const auto& notice : toast_->notices) out_ << "notice: " << notice << "\n";
    out_.flush();
    return placed && errors.empty() ? 0 : 1;
  }

  const OpenOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  SceneConfig config_;
  std::unique_ptr<DemoShop> demoShop_;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room_;
  std::shared_ptr<Platform::RecordingToast> toast_ = std::make_shared<Platform::RecordingToast>();
  Engine engine_;
  Screen screen_{engine_};
  std::vector<std::string> screenshots_;
  double lastProgress_ = -1;
  bool progressShown_ = false;
};

}  // namespace

int RunOpen(const OpenOptions& options, std::ostream& out, std::ostream& err) {
  // One run is one process of the app: it starts from the start values.
  ResetProcessState();
  ConsoleLog console(options.logLevel);
  Visit visit(options, out, err);
  return visit.Run();
}

}  // namespace Pelmora::Runner
