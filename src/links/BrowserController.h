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
// user agent, keeps the back and forward buttons in step, and hands every AR link to link
// handling instead of loading it. `Url` is the page it opens next.
class BrowserController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(BrowserController)

  Platform::Handle<AppController> appController;
  Platform::Handle<Platform::WebViewObject> webView;
  Platform::Handle<LinkController> linkController;
  Platform::Handle<Platform::Button> backButton;
  Platform::Handle<Platform::Button> forwardButton;
  std::optional<std::string> url;
  bool overrideGlobals = false;
  bool keepGlobalState = true;
  // "https:\/\/ar." as written: escaped slashes, and a final wildcard. Matched from the
  // start of the address.
  std::string arUrlPattern = "https:\\/\\/ar.";
  std::string userAgentSuffix = "PELMORA";

  static inline std::optional<std::string> Url;
  static void ResetProcessState() { Url.reset(); }

  void Show(bool show = true);
  void GoBackInView();
  void GoForwardInView();
  void OnPageStarted(Platform::WebView& view, const std::string& address);
  bool OnWebViewClose(Platform::WebView& view);
  void LoadURL(const std::string& address);
  bool IsARUrl(const std::string& address) const;
  void UpdateButtonStates();

  void Remap(const Platform::RemapTable& table) override {
    appController.Remap(table);
    webView.Remap(table);
    linkController.Remap(table);
    backButton.Remap(table);
    forwardButton.Remap(table);
  }

 protected:
  void OnStart() override;
  void OnDestroy() override;

 private:
  Platform::WebView* View() const { return webView ? webView->View() : nullptr; }

  Platform::ScopedConnection started_;
  Platform::ScopedConnection close_;
  Platform::ScopedConnection download_;
  Platform::ScopedConnection back_;
  Platform::ScopedConnection forward_;
};

}  // namespace Pelmora
