#pragma once

#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/services/WebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitNetworkSession WebKitNetworkSession;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _WebKitBackForwardList WebKitBackForwardList;
typedef struct _GError GError;

namespace Pelmora::Platform::Desktop {

class MainContextPump;

// One WebKitGTK page view, in a window of its own that it shows on creation, or without one
// for a window of the app's own to take its widget. The web process runs sandboxed. Page starts come from the engine's
// navigation policy decisions, so a navigation stopped in a page-started subscriber sends no
// request; caught links are taken from the page by a capture-phase click listener in a
// document-start user script of a script world of our own (the page's scripts cannot post its
// messages), and a script in the page's world turns window.close() into a close request.
// A navigation to a caught address that is no click is judged by our extension in the web
// process (webkit/extension), which alone knows whether it is the page's or a frame's.
// Downloads are refused: a page outside our control must not write files on the machine.
class WebKitView final : public WebView {
 public:
  explicit WebKitView(bool ownWindow = true);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  std::string UserAgent() const override;
  void SetUserAgent(const std::string& userAgent) override;
  void SetSpinnerWhileLoading(bool on) override { spinner_ = on; }
  bool SpinnerShown() const override { return spinner_ && Loading(); }
  void Load(const std::string& url) override;
  void Stop() override;
  bool CanGoBack() const override;
  bool CanGoForward() const override;
  void GoBack() override;
  void GoForward() override;
  void Reload() override;
  void Show(bool fade, TransitionEdge edge, float duration, std::function<void()> completed) override;
  bool Visible() const override { return visible_; }
  std::string Url() const override;
  bool Loading() const override;
  double LoadProgress() const override;
  void ShowInPlaceOf(const std::string& url, const std::string& html) override;
  bool ShowsInPlace() const override { return inPlace_; }
  void CatchLinks(const std::string& pattern) override;
  bool StartedByVisitor() const override { return byVisitor_; }
  void ClickLink(const std::string& text, std::function<void(bool found)> done) override;
  void Navigate(const std::string& url) override;
  void Snapshot(const std::filesystem::path& file, std::function<void(Result<void>)> done) override;

  // The engine's widget, for a window that shows the view itself.
  GtkWidget* Widget() const;
  // The window the view came in; null for a view made without one.
  GtkWidget* Window() const { return window_; }

 private:
  struct Pending;
  static int OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, int type, void* self);
  static void OnLoadChanged(WebKitWebView*, int event, void* self);
  static void OnClose(WebKitWebView*, void* self);
  static int OnLoadFailed(WebKitWebView*, int event, const char* uri, GError* error, void* self);
  static void OnAddressChanged(void* object, void* property, void* self);
  static void OnHistoryChanged(WebKitBackForwardList*, void* added, void* removed, void* self);
  friend struct Extension;
  // What our extension says of a navigation of this view's page.
  void Told(const std::string& what, const std::string& url);
  // Raises OnPageCommitted when the page's address or history moved since it was last raised.
  void Committed(bool loaded = false);
  bool Caught(const std::string& url) const;
  static void OnScriptMessage(WebKitUserContentManager*, JSCValue* value, void* self);
  static void OnDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, void* self);
  void RefuseDownload(const std::string& url);
  // True when a subscriber stopped the navigation.
  bool RaiseStarted(const std::string& url, bool byVisitor);
  void RequestClose();
  void InstallScript();
  void RunScript(const std::string& script, std::function<void(JSCValue*)> done);

  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::string caught_;
  // A navigation already raised (a caught link let through) that is not raised again.
  std::string raised_;
  bool spinner_ = false;
  bool visible_ = false;
  bool starting_ = false;
  bool stopAsked_ = false;
  bool shownInstead_ = false;  // during a failure's raise
  bool inPlace_ = false;
  bool byVisitor_ = false;
  bool failed_ = false;  // the load under way failed
  std::string ownLoad_;  // the address the app itself last loaded
  std::string committed_;
  bool couldGoBack_ = false, couldGoForward_ = false;
  // Seen by callbacks of work the engine finishes later: empty once the view is gone.
  std::shared_ptr<WebKitView*> self_ = std::make_shared<WebKitView*>(this);
};

// Makes WebKitViews, and holds the main context pump of `beforeFrame` (the engine's
// OnBeforeFrame, which must outlive it): a view only moves when its context runs.
class WebKitViewFactory final : public WebViewFactory {
 public:
  // Why not when GTK has no display. With `ownWindows` false the views come without a window,
  // for the app's window to show them in place.
  static Result<std::shared_ptr<WebKitViewFactory>> Open(Event<>& beforeFrame, bool ownWindows = true);
  std::shared_ptr<WebView> Create() override { return std::make_shared<WebKitView>(ownWindows_); }
  // Whether the web processes run our extension, which tells a frame's navigations from the
  // page's; without it only a click or a redirect of the page's own load opens a caught address.
  static bool ExtensionLoaded();

 private:
  std::shared_ptr<MainContextPump> pump_;
  bool ownWindows_ = true;
};

}  // namespace Pelmora::Platform::Desktop
