#include "links/BrowserController.h"

#include "app/Utils.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Toast.h"
#include "platform/text/LinkQuery.h"
#include "platform/text/Regex.h"

namespace Pelmora {

using Platform::Log;

void BrowserController::OnStart() {
  std::optional<std::string> address = Utils::GetFirstDefined(Url, url, overrideGlobals);
  if (!address || address->empty()) {
    Log::Info("No URL specified. Loading global webpage.");
    address = appController ? appController->GetWebPage() : std::nullopt;
  }
  Platform::WebView* view = View();
  if (view) {
    view->SetUserAgent(view->UserAgent() + " " + userAgentSuffix);
    Log::Info("WebView UserAgent: " + view->UserAgent());
    close_ = view->OnShouldClose.Subscribe([this](Platform::WebView& v, bool& close) { close = OnWebViewClose(v); });
    started_ = view->OnPageStarted.Subscribe(
        [this](Platform::WebView& v, const std::string& address) { OnPageStarted(v, address); });
    // The view has refused it and logged why; the visitor is told that nothing was saved.
    download_ = view->OnDownloadRefused.Subscribe([this](Platform::WebView&, const std::string&) {
      if (auto& toast = GetEngine().GetServices().toast)
        toast->Show(Dict::GetHumanReadable(Dict::Message::DOWNLOAD_REFUSED), true);
    });
    // Clicked AR links are taken from the page before the engine even connects to their host.
    view->CatchLinks(arUrlPattern);
    view->SetSpinnerWhileLoading(true);
  }
  LoadURL(address.value_or(""));
  if (backButton) back_ = backButton->onClick.AddListener([this] { GoBackInView(); });
  if (forwardButton) forward_ = forwardButton->onClick.AddListener([this] { GoForwardInView(); });
  UpdateButtonStates();
}

void BrowserController::OnDestroy() {
  started_.Disconnect();
  close_.Disconnect();
  download_.Disconnect();
  back_.Disconnect();
  forward_.Disconnect();
}

void BrowserController::Show(bool show) {
  if (auto* view = View()) view->Show(show, Platform::TransitionEdge::None, 0.4f, nullptr);
}

void BrowserController::GoBackInView() {
  if (auto* view = View()) view->GoBack();
}

void BrowserController::GoForwardInView() {
  if (auto* view = View()) view->GoForward();
}

void BrowserController::OnPageStarted(Platform::WebView& view, const std::string& address) {
  Log::Info("Loading url: " + address);
  UpdateButtonStates();
  if (IsARUrl(address)) {
    view.Stop();
    Log::Info("Loading AR URL: " + address);
    if (linkController) linkController->HandleLink(LinkController::ParseUrl(address));
    return;
  }
  if (keepGlobalState) {
    Url = address;
    Log::Info("Global url: " + *Url);
  }
}

bool BrowserController::OnWebViewClose(Platform::WebView&) {
  if (appController) appController->Back();
  return false;
}

void BrowserController::LoadURL(const std::string& address) {
  Log::Info("Loading WebPage: " + address);
  if (auto* view = View()) view->Load(address);
}

bool BrowserController::IsARUrl(const std::string& address) const {
  // From the start only: an AR address carried in another page's query, or in a data: or
  // file: address, is not an AR link. A user name before the host would hide an AR host.
  return Platform::Regex(arUrlPattern).MatchesAtStart(Platform::WithoutUserinfo(address));
}

void BrowserController::UpdateButtonStates() {
  auto* view = View();
  if (backButton) backButton->interactable = view && view->CanGoBack();
  if (forwardButton) forwardButton->interactable = view && view->CanGoForward();
}

}  // namespace Pelmora
