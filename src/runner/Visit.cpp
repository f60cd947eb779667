#include "runner/Visit.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/screens/Screens.h"
#include "ar/ARController.h"
#include "content/DynamicContent.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteButton.h"
#include "favourites/FavouriteToggle.h"
#include "host/FrameLoop.h"
#include "host/VisibleScreen.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/ui/Widgets.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

using Platform::Engine;
using Platform::Object;

namespace {

class Visit {
 public:
  Visit(const OpenOptions& options, Host::DesktopHost& host, std::ostream& err)
      : options_(options), host_(host), engine_(host.GetEngine()), err_(err), report_(host) {}

  int Run(const std::function<void()>& begin, std::ostream& out) {
    begin();

    // An error panel need not end the load: a variation that fails leaves the product to load.
    const bool ended = StepUntil([&] { return LoadEnded(); }, true);
    ClearProgress();
    if (screen_.ContentArrived()) {
      Tap();
      if (options_.favourite) MarkFavourite();
      if (options_.screenshot) TakeScreenshot();
    } else if (!ended && !engine_.QuitRequested()) {
      std::ostringstream why;
      why << "the load had not ended when --timeout " << options_.timeoutSeconds << " s ran out";
      report_.NotPlacedBecause(why.str());
      err_ << "pelmora: " << why.str() << ".\n";
    }
    engine_.RunFrames(2);
    return report_.Write(out);
  }

 private:
  // The artwork arrived, or an error shows and no load is at work any more.
  bool LoadEnded() const {
    if (screen_.ContentArrived()) return true;
    if (!screen_.ErrorShown()) return false;
    auto* ar = screen_.Find<ARController>();
    return !ar || !ar->dynamicContent || ar->dynamicContent->RunningTasks() == 0;
  }

  // Frames at 60 a second of app time, showing the time spent when asked.
  bool StepUntil(const std::function<bool()>& done, bool showProgress) {
    Host::EachFrame progress;
    if (showProgress) progress = [this](std::chrono::steady_clock::duration elapsed) { Progress(elapsed); };
    return Host::Run(engine_, done, Host::Pacing::AsFastAsWorkArrives, options_.timeoutSeconds, progress) ==
           Host::RunEnd::Done;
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
    const Platform::Vector2 size = host_.Room().ScreenSize();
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
    if (favourite->IsOn()) return;  // already a favourite
    if (auto* off = ButtonNamed(toggle, FavouriteToggleNames::kStateOFF)) off->Tap();
    engine_.Step();
    // The question appears under the canvas; the visitor answers yes.
    for (auto* dialog : engine_.CurrentScene()->FindComponents<Dialog>(false)) {
      if (auto* yes = ButtonNamed(dialog->GetObject(), DialogNames::kYes)) {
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
    // The visitor's picture is of the artwork itself, not of the preview that stands in for it.
    auto* ar = screen_.Find<ARController>();
    DynamicContent* loader = ar ? ar->dynamicContent.get() : nullptr;
    StepUntil([&] { return !loader || !loader->AwaitsFullPicture(); }, false);
    const int ended = capturer->CapturesEnded();
    shutter->GetComponent<Platform::Button>()->Tap();
    StepUntil([&] { return capturer->CapturesEnded() > ended; }, false);
    engine_.Step();
    for (const auto& path : capturer->SavedPaths()) report_.AddScreenshot(path.string());
  }

  const OpenOptions& options_;
  Host::DesktopHost& host_;
  Engine& engine_;
  std::ostream& err_;
  Host::VisibleScreen screen_{engine_};
  Report report_;
  double lastProgress_ = -1;
  bool progressShown_ = false;
};

}  // namespace

int RunVisit(const OpenOptions& options, std::ostream& out, std::ostream& err) {
  auto host = StartHost(options, err);
  if (!host) return 1;
  return RunVisitOn(
      *host, options,
      [&] {
        Platform::DeepLinkReceiver::Activate(options.link);
        host->GetEngine().LoadScene(host->Config().settings.startScene);
      },
      out, err);
}

int RunVisitOn(Host::DesktopHost& host, const OpenOptions& options, const std::function<void()>& begin,
               std::ostream& out, std::ostream& err) {
  Visit visit(options, host, err);
  return visit.Run(begin, out);
}

}  // namespace Pelmora::Runner
