/*
 * Runs a scripted visit to the in-app browser and goes on to the artwork when a link leads there.
 * RunBrowseCommand reads the options, makes sure of a display and starts the host; Browse then
 * opens the page and works through the steps. Each step waits on pages_, which the page-finished
 * handler raises while a wait runs. Leaving the browser scene ends the waits for a page, and the
 * scene then shown decides between carrying on with the visit and a not-placed report.
 */
#include "runner/BrowseCommand.h"

#include <functional>
#include <ostream>

#include "host/Display.h"
#include "host/Visitor.h"
#include "platform/services/WebView.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

namespace {

struct BrowseOptions : OpenOptions {
  std::optional<std::string> url;
  // What the visitor does in the page, in the order given: a link's text to click, or an
  // address for the page to go to.
  struct Step {
    bool click = true;
    std::string what;
  };
  // --click and --follow share this one list, which keeps their order on the command line.
  std::vector<Step> steps;
  std::optional<std::filesystem::path> snapshot;
};

constexpr const char* kBrowseIntroduction =
    "usage: pelmora browse [options] [URL]\n"
    "\n"
    "Opens the in-app browser on URL (default: the settings' web page) and, once the page has\n"
    "loaded, clicks and follows as told, in order. An AR link opens the artwork, which is then\n"
    "placed as `open` does. Reports `page: URL` for each page that finishes loading. Needs a\n"
    "display (under xvfb-run -a without one).\n"
    "\n"
    "options:\n";

// Holds references to the options, the host and the streams, so all of them must outlive it.
class Browse {
 public:
  Browse(const BrowseOptions& options, Host::DesktopHost& host, std::ostream& out, std::ostream& err)
      : options_(options), host_(host), visitor_(host, options.timeoutSeconds), out_(out), err_(err) {}

  int Run() {
    const ScreenSettings& settings = host_.Config().settings;
    if (!visitor_.Start() || !visitor_.OpenWebPage(options_.url)) return 1;
    view_ = visitor_.Screen().Page();
    if (!view_) {
      err_ << "pelmora: the browser scene has no web view.\n";
      return 1;
    }
    finished_ = view_->OnPageFinished.Subscribe([this](Platform::WebView&, const std::string& url) {
      out_ << "page: " << url << "\n";
      ++pages_;
    });
    bool browsing = WaitForPage(0);
    for (const auto& step : options_.steps) {
      if (!browsing) break;
      // Taken before each step, since an AR link leaves the browser and no picture is written
      // after that; each one goes to the same file, so the last stays.
      Snapshot();
      // Read before the click, so a page that finishes while the click's answer is awaited still
      // counts as new.
      const int before = pages_;
      if (step.click) {
        std::optional<bool> found;
        view_->ClickLink(step.what, [&found](bool there) { found = there; });
        StepUntil([&] { return found.has_value() || !InBrowser(); });
        // An empty found is not equal to false: with no answer, because the browser was left or
        // time ran out, the flow goes on to WaitForPage.
        if (found == false) {
          err_ << "pelmora: no link with the text " << step.what << " on " << view_->Url() << ".\n";
          // browsing stays true here, so the next step is tried on the same page.
          continue;
        }
      } else {
        view_->Navigate(step.what);
      }
      browsing = WaitForPage(before);
    }
    if (InBrowser()) Snapshot();
    finished_.Disconnect();
    // The visit goes on in the same host, at the scene the link opened.
    if (visitor_.Screen().SceneName() == settings.contentScene)
      return RunVisitOn(
          host_, options_, [](Host::Visitor&) {}, out_, err_);
    Report report(host_);
    report.NotPlacedBecause(InBrowser() ? "no AR link was followed" : "the browser was left");
    return report.Write(out_);
  }

 private:
  bool InBrowser() const { return visitor_.Screen().SceneName() == host_.Config().settings.browserScene; }

  // Until a page after the `before`-th has loaded; false when the browser was left (an AR
  // link) or the time ran out.
  bool WaitForPage(int before) {
    // InBrowser is tested first, so the view is not asked for Loading once its scene is left. A
    // page that finishes but loads again keeps the wait going.
    StepUntil([&] { return !InBrowser() || (pages_ > before && !view_->Loading()); });
    return InBrowser() && pages_ > before;
  }

  void Snapshot() {
    if (!options_.snapshot || !view_) return;
    std::optional<Platform::Result<void>> outcome;
    view_->Snapshot(*options_.snapshot, [&outcome](Platform::Result<void> written) { outcome = std::move(written); });
    StepUntil([&] { return outcome.has_value(); });
    // A failed picture is only reported; the steps go on. With no outcome in time nothing is
    // printed.
    if (outcome && !*outcome) err_ << "pelmora: " << outcome->error() << "\n";
  }

  bool StepUntil(const std::function<bool()>& done) { return visitor_.WaitFor(done); }

  const BrowseOptions& options_;
  Host::DesktopHost& host_;
  Host::Visitor visitor_;
  std::ostream& out_;
  std::ostream& err_;
  Platform::WebView* view_ = nullptr;
  Platform::ScopedConnection finished_;
  int pages_ = 0;
};

}  // namespace

int RunBrowseCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  BrowseOptions options;
  OptionTable table;
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  // URL is a repeated word with none required, because a single Word would be mandatory; the
  // setter refuses a second one.
  table
      .Words(
          "URL",
          [&options](const std::string& url) -> std::optional<std::string> {
            if (options.url) return "takes one URL.";
            options.url = url;
            return std::nullopt;
          },
          0)
      .Value("--click", "TEXT", "click the first link whose visible text is TEXT",
             [&options](const std::string& text) -> std::optional<std::string> {
               options.steps.push_back({true, text});
               return std::nullopt;
             })
      .Value("--follow", "URL", "have the page go to URL",
             [&options](const std::string& url) -> std::optional<std::string> {
               options.steps.push_back({false, url});
               return std::nullopt;
             })
      .Value("--snapshot", "FILE", "write what the browser shows last as a PNG",
             [&options](const std::string& file) -> std::optional<std::string> {
               options.snapshot = file;
               return std::nullopt;
             });
  if (auto status =
          table.Parse(argc, argv, kBrowseIntroduction + table.Help() + "\n" + kAccountAndStatusHelp, out, err))
    return *status;
  // Comes after Parse, so --help and usage errors need no display.
  if (auto display = Host::EnsureDisplay(); !display) {
    if (display.error().kind == Host::DisplayError::Kind::ModuleMissing) {
      err << "pelmora: " << display.error().why << "\n";
      return 1;
    }
    err << "pelmora: browse needs a display: " << display.error().why << "\n";
    return 2;
  }
  auto host = StartHost(options, err);
  if (!host) return 1;
  host->ShowPages(Host::DesktopHost::Pages::InOwnWindows);
  Browse browse(options, *host, out, err);
  return browse.Run();
}

}  // namespace Pelmora::Runner
