#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {

// Where a web view slides in from when it is shown; the desktop shows it in place.
enum class TransitionEdge { None, Top, Left, Bottom, Right };

// One page view of the phone's browser engine. Everything is called, and every event raised,
// on the main thread.
class WebView {
 public:
  virtual ~WebView() = default;

  virtual std::string UserAgent() const = 0;
  virtual void SetUserAgent(const std::string& userAgent) = 0;
  // Shows the engine's spinner while a page loads.
  virtual void SetSpinnerWhileLoading(bool on) = 0;
  virtual bool SpinnerShown() const = 0;
  // Loads the address exactly as written, without re-encoding it.
  virtual void Load(const std::string& url) = 0;
  // Stops what is loading. Called from a page-started subscriber, it stops that navigation
  // before any request for it leaves.
  virtual void Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  virtual void Show(bool fade, TransitionEdge edge, float duration, std::function<void()> completed) = 0;
  virtual bool Visible() const = 0;
  virtual void Reload() = 0;
  // The address of the page shown or loading; empty before the first load.
  virtual std::string Url() const = 0;
  virtual bool Loading() const = 0;
  // How far the page's load has come, from 0 to 1.
  virtual double LoadProgress() const = 0;
  // Shows `html` in place of the page at `url`, which could not be loaded; reloading it loads `url`.
  virtual void ShowInPlaceOf(const std::string& url, const std::string& html) = 0;
  // Whether it shows such html now, until the next navigation.
  virtual bool ShowsInPlace() const = 0;

  // Links the page is about to follow whose address matches `pattern` (a regular expression,
  // matched from the start of the address without its user name and password) are taken from the page when clicked,
  // before the engine even opens a connection to their host, and raised as page starts; neither the page nor the view
  // follows them, nor any other navigation to such an address.
  virtual void CatchLinks(const std::string& pattern) = 0;

  // While a page start is raised: whether the visitor started it (a click, a key), rather than
  // the page by itself (its script, a redirect).
  virtual bool StartedByVisitor() const = 0;

  // Clicks, with a click event in the page, the first link whose visible text is `text`;
  // `done` is told whether there was one.
  virtual void ClickLink(const std::string& text, std::function<void(bool found)> done) = 0;
  // Has the page itself navigate to `url`, as its own script would.
  virtual void Navigate(const std::string& url) = 0;
  // Writes what the view shows as a PNG file; `done` is told whether it could, or why not.
  virtual void Snapshot(const std::filesystem::path& file, std::function<void(Result<void>)> done) = 0;

  // Raised for every navigation of the page, before any request for it leaves. Of an address
  // that CatchLinks catches, only the navigations of the page itself are raised (a click on it,
  // or the page going there by itself), never those of a frame inside it.
  Event<WebView&, const std::string&> OnPageStarted;
  // The page's address or its history changed: a load committed, after its redirects, or the
  // page moved in its history (a pushed state, back and forward). With the page's address.
  Event<WebView&, const std::string&> OnPageCommitted;
  // The page could not be loaded, with its address and the engine's reason. A navigation the
  // app stopped, or a refused one, is not a failure.
  Event<WebView&, const std::string&, const std::string&> OnPageFailed;
  // Raised when a page has finished loading, with its address.
  Event<WebView&, const std::string&> OnPageFinished;
  // The page asks to close (its window.close()); a subscriber that answers false keeps it.
  Event<WebView&, bool&> OnShouldClose;
  // The page started a download (a link with a download attribute, or a page the view cannot
  // show), with its address. The view refuses every one and logs it: nothing is written.
  Event<WebView&, const std::string&> OnDownloadRefused;
};

// The host's browser engine: makes the web views of the scenes.
class WebViewFactory {
 public:
  virtual ~WebViewFactory() = default;
  virtual std::shared_ptr<WebView> Create() = 0;
};

// A web view in a scene: made through the host's factory when the component is created and
// closed with it.
class WebViewObject : public Component {
 public:
  PELMORA_CLONEABLE(WebViewObject)

  WebViewObject() = default;
  // A copy makes a view of its own.
  WebViewObject(const WebViewObject& other) : Component(other), screenRect(other.screenRect) {}

  // Where the page shows on the app's screen (pixels, origin bottom left), for a host that
  // shows the view inside the app's own window; none: the whole screen.
  std::optional<Rect> screenRect;

  // None when the host has no browser engine.
  WebView* View() const { return view_.get(); }

 protected:
  void OnCreate() override;
  void OnDestroy() override { view_.reset(); }

 private:
  std::shared_ptr<WebView> view_;
};

}  // namespace Pelmora::Platform
