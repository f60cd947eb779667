#pragma once

#include <optional>
#include <string>

#include "app/AppController.h"
#include "links/LinkController.h"
#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/services/WebView.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// The in-app browser: opens the shop's site in the scene's web view, marks the app in the
// user agent, keeps the back and forward buttons in step with the page's history, and hands
// every AR link of the page itself to link handling instead of loading it. `Url` is the page it
// opens next: the last page that showed, after its redirects. A page that cannot be loaded
// shows the app's own message with a retry button; the reload key reloads the page.
class BrowserController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(BrowserController)

  Platform::Handle<AppController> appController;
  Platform::Handle<Platform::WebViewObject> webView;
  Platform::Handle<LinkController> linkController;
  Platform::Handle<Platform::Button> backButton;
  Platform::Handle<Platform::Button> forwardButton;
  // Optional: shown while a page loads, as wide as its screen rectangle when it has loaded.
  Platform::Handle<Platform::Rectangle> progressBar;
  std::optional<std::string> url;
  bool overrideGlobals = false;
  bool keepGlobalState = true;
  // "https:\/\/ar." as written: escaped slashes, and a final wildcard. Matched from the
  // start of the address.
  std::string arUrlPattern = "https:\\/\\/ar.";
  std::string userAgentSuffix = "PELMORA";

  static inline std::optional<std::string> Url;
  // The AR link that a page went to by itself, without a click, that was last handed on.
  static inline std::optional<std::string> HandedOnUnasked;
  static void ResetProcessState() {
    Url.reset();
    HandedOnUnasked.reset();
  }

  void Show(bool show = true);
  void GoBackInView();
  void GoForwardInView();
  void OnPageStarted(Platform::WebView& view, const std::string& address);
  void OnPageCommitted(Platform::WebView& view, const std::string& address);
  void OnPageFailed(Platform::WebView& view, const std::string& address, const std::string& reason);
  bool OnWebViewClose(Platform::WebView& view);
  void LoadURL(const std::string& address);
  bool IsARUrl(const std::string& address) const;
  void UpdateButtonStates();
  // The app's page for an address that could not be loaded, in the visitor's language.
  static std::string FailurePage(const std::string& address);

  void Remap(const Platform::RemapTable& table) override {
    appController.Remap(table);
    webView.Remap(table);
    linkController.Remap(table);
    backButton.Remap(table);
    forwardButton.Remap(table);
    progressBar.Remap(table);
  }

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  Platform::WebView* View() const { return webView ? webView->View() : nullptr; }

  Platform::ScopedConnection started_;
  Platform::ScopedConnection committed_;
  Platform::ScopedConnection failed_;
  Platform::ScopedConnection close_;
  Platform::ScopedConnection download_;
  Platform::ScopedConnection back_;
  Platform::ScopedConnection forward_;
  float progressWidth_ = 0;
};

}  // namespace Pelmora
