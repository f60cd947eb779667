#include "links/BrowserController.h"

#include <algorithm>

#include "app/Utils.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Toast.h"
#include "platform/text/LinkQuery.h"
#include "platform/text/Regex.h"

namespace Pelmora {

using Platform::Log;

namespace {

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  for (const char c : text) switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  return escaped;
}

}  // namespace

std::string BrowserController::FailurePage(const std::string& address) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" +
         EscapeHtml(Dict::GetHumanReadable(Dict::Message::PAGE_NOT_LOADED)) +
         "</title><style>body{font:22px sans-serif;margin:80px 32px;color:#222;background:#f3f1ec;"
         "text-align:center}a{margin-top:32px;padding:16px 36px;font:inherit;color:#fff;"
         "background:#4a4a4a;border-radius:8px;text-decoration:none;display:inline-block}</style></head><body>"
         "<p id=\"message\">" +
         EscapeHtml(Dict::GetHumanReadable(Dict::Message::PAGE_NOT_LOADED)) + "</p><p class=\"address\">" +
         EscapeHtml(address) + "</p><a id=\"retry\" href=\"" + EscapeHtml(address) + "\">" +
         EscapeHtml(Dict::GetHumanReadable(Dict::Message::RETRY)) + "</a></body></html>";
}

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
    committed_ = view->OnPageCommitted.Subscribe(
        [this](Platform::WebView& v, const std::string& address) { OnPageCommitted(v, address); });
    failed_ = view->OnPageFailed.Subscribe([this](Platform::WebView& v, const std::string& address,
                                                  const std::string& reason) { OnPageFailed(v, address, reason); });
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
  if (progressBar && progressBar->screenRect) progressWidth_ = progressBar->screenRect->width;
  UpdateButtonStates();
}

void BrowserController::OnFrame() {
  Platform::WebView* view = View();
  if (view && GetEngine().GetInput().GetKeyDown(Platform::Key::Reload)) {
    Log::Info("Reloading: " + view->Url());
    view->Reload();
  }
  if (!progressBar) return;
  const bool loading = view && view->Loading();
  if (progressBar->GetObject().ActiveSelf() != loading) progressBar->GetObject().SetActive(loading);
  // A sliver at once, so that a click is seen to have done something.
  if (loading && progressBar->screenRect)
    progressBar->screenRect->width = progressWidth_ * static_cast<float>(std::clamp(view->LoadProgress(), 0.05, 1.0));
}

void BrowserController::OnDestroy() {
  started_.Disconnect();
  committed_.Disconnect();
  failed_.Disconnect();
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
  if (!IsARUrl(address)) return;
  view.Stop();
  // A page that goes to an AR link by itself would go there again each time the visitor comes
  // back from the artwork; the second time it stays here. A click always opens it.
  const bool clicked = view.StartedByVisitor();
  if (!clicked && HandedOnUnasked == address) {
    Log::Warning("Not opening the AR URL again unasked: " + address);
    return;
  }
  HandedOnUnasked = clicked ? std::nullopt : std::optional(address);
  Log::Info("Loading AR URL: " + address);
  if (linkController) linkController->HandleLink(LinkController::ParseUrl(address));
}

void BrowserController::OnPageCommitted(Platform::WebView& view, const std::string& address) {
  UpdateButtonStates();
  // The app's message in place of a page is no page to come back to.
  if (view.ShowsInPlace()) return;
  // The page itself, after its redirects; never a frame's, nor an empty one.
  if (!keepGlobalState || address.empty() || address.starts_with("about:") || IsARUrl(address) || Url == address)
    return;
  Url = address;
  Log::Info("Global url: " + *Url);
}

void BrowserController::OnPageFailed(Platform::WebView& view, const std::string& address, const std::string& reason) {
  Log::Warning("WebPage not loaded: " + address + ": " + reason);
  view.ShowInPlaceOf(address, FailurePage(address));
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
