/*
 * Plays one visit to the app and reports how it went. The visitor sends the artwork on its way and
 * runs frames until the load ends; if content arrived, it taps the wall and then carries out the
 * requested extras. Problems along the way are gathered in the report, whose writing also yields
 * the exit status. RunVisit starts a host of its own, while RunVisitOn uses one that the caller
 * keeps.
 */
#include "runner/Visit.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <sstream>

#include "host/Visitor.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

namespace {

class Visit {
 public:
  // Keeps references to the options, the host's visitor and the error stream, so a Visit must not
  // outlive what it was given.
  Visit(const OpenOptions& options, Host::DesktopHost& host, std::ostream& err)
      : options_(options), err_(err), visitor_(host, options.timeoutSeconds), report_(host) {}

  int Run(const std::function<void(Host::Visitor&)>& begin, std::ostream& out) {
    begin(visitor_);
    const Host::VisibleScreen& screen = visitor_.Screen();
    // An error panel need not end the load: a variation that fails leaves the product to load.
    const Host::RunEnd ended = visitor_.RunUntil([&] { return screen.LoadEnded(); },
                                                 [this](const Host::FrameTime& frame) { Progress(frame.elapsed); });
    ClearProgress();
    if (screen.ContentArrived()) {
      // The tap comes first because it hangs the artwork that the size choice and the extra
      // artworks build on.
      visitor_.Tap(options_.tap);
      if (options_.favourite) visitor_.MarkFavourite();
      if (options_.size) ChooseSize(*options_.size);
      for (const auto& link : options_.alsoLinks) visitor_.AddLinkToWall(link);
      // A row that fails gets an error of its own only if the app shows neither an error nor a
      // warning that already explains it.
      for (const std::size_t row : options_.alsoFavourites)
        if (!visitor_.AddFavouriteToWall(row) && !visitor_.Screen().ErrorShown() &&
            visitor_.Screen().Warnings().empty())
          report_.AddError("there is no favourite " + std::to_string(row) + " to hang beside it");
      if (options_.screenshot) {
        const auto saved = visitor_.TakeScreenshot();
        for (const auto& path : saved) report_.AddScreenshot(path.string());
        if (saved.empty()) report_.ScreenshotNotSaved();
      }
    } else if (ended == Host::RunEnd::TimedOut) {
      std::ostringstream why;
      why << "the load had not ended when --timeout " << options_.timeoutSeconds << " s ran out";
      report_.NotPlacedBecause(why.str());
      err_ << "pelmora: " << why.str() << ".\n";
    }
    // Runs after a failed load too, so the report describes a screen that has come to rest.
    visitor_.Settle();
    return report_.Write(out);
  }

 private:
  void ChooseSize(Platform::Vector2 size) {
    const Host::Visitor::SizeChoice choice = visitor_.ChooseSize(size);
    if (choice == Host::Visitor::SizeChoice::Chosen) {
      // Reports the width the artwork really has now, not the one asked for.
      if (const auto placed = visitor_.Screen().Placed()) report_.Resized(placed->width);
      return;
    }
    const std::string wanted = Centimetres(size.x) + "x" + Centimetres(size.y) + " cm";
    if (choice == Host::Visitor::SizeChoice::Failed) {
      report_.AddError("the size " + wanted + " could not be chosen");
      return;
    }
    std::string sold;
    for (const auto& option : visitor_.Screen().Sizes())
      sold += (sold.empty() ? "" : ", ") + Centimetres(option.x) + "x" + Centimetres(option.y);
    report_.AddError("the shop does not sell " + wanted +
                     (sold.empty() ? "; it sells one size" : "; it sells " + sold));
  }

  // Rounds to a tenth of a centimetre, which hides float noise, and %g drops a trailing zero: 0.7
  // gives "70" and 0.297 gives "29.7".
  static std::string Centimetres(float metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::round(metres * 1000.0f) / 10.0f);
    return text;
  }

  void Progress(std::chrono::steady_clock::duration elapsed) {
    // Keeps the carriage returns out of redirected output. As progressShown_ then stays false,
    // ClearProgress writes nothing either.
    if (!isatty(STDERR_FILENO)) return;
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // Redraws at most about ten times a second, however fast the frames come. The initial -1 lets
    // the first call through even at 0 s.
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

  const OpenOptions& options_;
  std::ostream& err_;
  Host::Visitor visitor_;
  Report report_;
  double lastProgress_ = -1;
  bool progressShown_ = false;
};

}  // namespace

int RunVisit(const OpenOptions& options, std::ostream& out, std::ostream& err) {
  auto host = StartHost(options, err);
  if (!host) return 1;
  const int status = RunVisitOn(
      *host, options, [&](Host::Visitor& visitor) { visitor.Start(options.link); }, out, err);
  // Must come before Leave, which ends the process: text still in the buffer could be lost.
  out.flush();
  if (Host::DesktopHost::kLeavesEarly) host->Leave(status);
  return status;
}

int RunVisitOn(Host::DesktopHost& host, const OpenOptions& options, const std::function<void(Host::Visitor&)>& begin,
               std::ostream& out, std::ostream& err) {
  Visit visit(options, host, err);
  return visit.Run(begin, out);
}

}  // namespace Pelmora::Runner
