/*
 * Moves the app between scenes and keeps what must outlive them. On creation, a scene's controller
 * fills the static fields that are still undefined from its own settings; the getters then prefer
 * the static value or, with overrideGlobals, the scene's own. GoTo records the current scene in
 * the shared history before it loads the next, and Back reads that history unless previousScene
 * names the way back. Content ids, sizes and web addresses reach the next scene through static
 * fields of ARController and BrowserController, set before the scene change.
 */
#include "app/AppController.h"

#include "ar/ARController.h"
#include "favourites/Dialog.h"
#include "links/BrowserController.h"
#include "messages/MessagePanels.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/SystemBrowser.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

using Platform::Log;

void AppController::ResetProcessState() {
  BrowserScene.reset();
  ContentScene.reset();
  WebPage.reset();
  HelpPage.reset();
  Language = ::Pelmora::Language::Default;
  Error.reset();
  history.clear();
}

void AppController::OnCreate() {
  // The first scene that supplies a value fixes it for the rest of the process.
  WebPage = Utils::GetFirstDefined(WebPage, webPage);
  HelpPage = Utils::GetFirstDefined(HelpPage, helpPage);
  BrowserScene = Utils::GetFirstDefined(BrowserScene, browserScene);
  ContentScene = Utils::GetFirstDefined(ContentScene, contentScene);
  // Default stands for not chosen yet, so a scene whose own language is Default leaves the choice
  // open to the next one.
  if (Language == ::Pelmora::Language::Default) {
    Log::Info("Setting Language: " + LanguageName(language));
    Language = language;
    Dict::CurrentLanguage = language;
  }
}

void AppController::OnStart() {
  // Shows an error kept from an earlier scene. The false leaves Error as it is, so it comes back
  // at every such start until ResetGlobalError.
  if (messages && Error) SetError(*Error, false);
}

void AppController::OnFrame() {
  if (!GetEngine().GetInput().GetKeyDown(Platform::Key::Back)) return;
  // A question on screen takes the back key as its No, as a phone's back button closes a
  // dialog before it leaves the screen.
  if (const Platform::Scene* scene = GetEngine().CurrentScene())
    for (Dialog* dialog : scene->FindComponents<Dialog>(false))
      if (dialog->IsActiveAndEnabled()) {
        dialog->RespondNo();
        return;
      }
  // The first overlay that closes something uses up the key, so one press never closes an overlay
  // and leaves the scene as well.
  if (const Platform::Scene* scene = GetEngine().CurrentScene())
    for (ClosesOnBack* overlay : scene->FindComponents<ClosesOnBack>(false))
      if (overlay->CloseOnBack()) return;
  Back();
}

std::optional<std::string> AppController::GetWebPage() const { return GetGlobalOrLocal(WebPage, webPage); }

std::optional<std::string> AppController::GetHelpPage() const { return GetGlobalOrLocal(HelpPage, helpPage); }

::Pelmora::Language AppController::GetLanguage() const { return GetGlobalOrLocal(Language, language); }

std::string AppController::GetCurrentScene() const { return GetEngine().CurrentSceneName(); }

void AppController::GoTo(const std::optional<std::string>& scene) {
  if (!noHistory) {
    history.push_back(GetCurrentScene());
    Log::Info(std::to_string(history.size()) + " entries in History.");
  }
  LoadScene(scene);
}

void AppController::LoadScene(const std::optional<std::string>& scene) { GetEngine().LoadScene(scene.value_or("")); }

void AppController::Back() {
  Log::Info("Navigating Back");
  // The setting wins over the history. With Start, QR and Content recorded and previousScene set
  // to Start, all three entries go, so the history does not lead forward again. LoadScene instead
  // of GoTo keeps the scene being left out of it.
  if (previousScene && !previousScene->empty()) {
    Log::Info("Loading from setting: " + *previousScene);
    RemoveHistoryUntil(*previousScene);
    Log::Info(std::to_string(history.size()) + " entries left in History.");
    LoadScene(previousScene);
    return;
  }
  if (history.empty()) {
    Log::Info("No previous scene; exiting.");
    GetEngine().Quit();
    return;
  }
  std::string entry = history.back();
  history.pop_back();
  Log::Info("Loading from history: " + entry + " (" + std::to_string(history.size()) + ") entries left.");
  LoadScene(entry);
}

// Drops entries from the newest back, the match included. A scene that is not in a short history
// empties it.
void AppController::RemoveHistoryUntil(const std::string& scene) {
  int count = 0;
  while (!history.empty() && count < 1000) {
    // A copy, because pop_back destroys the element before the comparison.
    const std::string top = history.back();
    history.pop_back();
    if (top == scene) break;
    ++count;
  }
  if (count >= 1000) Log::Error("Stopped history removal because of potential infinite loop.");
}

void AppController::GoToContent(const std::optional<std::string>& id, const std::optional<std::string>& variationID,
                                float height, float width) {
  LoadContentInScene(GetGlobalOrLocal(ContentScene, contentScene), id, variationID, height, width);
}

void AppController::LoadContentInScene(std::optional<std::string> scene, const std::optional<std::string>& id,
                                       const std::optional<std::string>& variationID, float height, float width) {
  Log::Info("Loading content " + id.value_or("") + "-" + variationID.value_or("") + "(" + Platform::FormatFloat(width) +
            ", " + Platform::FormatFloat(height) + ") in scene " + scene.value_or(""));
  // Without a scene name the content loads in the current scene, which GoTo still records unless
  // noHistory is set.
  if (!scene || scene->empty()) scene = GetCurrentScene();
  ARController::loadID = id;
  ARController::loadVariationID = variationID;
  // The parameters take the height first but the vector the width: height 150 and width 100 become
  // {100, 150, 0}.
  ARController::loadDimensions = {width, height, 0};
  GoTo(scene);
}

void AppController::LoadWebPageInApp(const std::optional<std::string>& url) {
  BrowserController::Url = url;
  GoTo(GetGlobalOrLocal(BrowserScene, browserScene));
}

void AppController::GoToWebPage() { LoadWebPageInApp(GetWebPage()); }

void AppController::GoToHelpPage() { LoadWebPageInApp(GetHelpPage()); }

void AppController::OpenExternal(const std::optional<std::string>& url) {
  // An empty address counts as absent and falls back to the web page.
  const std::string address = Utils::GetFirstDefined(url, GetWebPage()).value_or("");
  auto& browser = GetEngine().GetServices().browser;
  if (!browser) {
    Log::Error("No system browser: cannot open " + address);
    return;
  }
  Log::Info("Opening in the system browser: " + address);
  browser->Open(address);
}

void AppController::GoToReturnScene() { LoadScene(returnScene); }

void AppController::Exit() { GetEngine().Quit(); }

void AppController::SetError(const std::string& message, bool global) {
  if (!messages) {
    Log::Error("No Messages set. Cannot display error on screen: " + message);
    return;
  }
  const std::string text = Dict::GetHumanReadable(message, GetLanguage());
  messages->ShowButtonMessage(MessagePanelNames::kError, text);
  // Keeps the message as it came, not its translation, so a later scene words it in the language
  // in force there.
  if (global) Error = message;
}

void AppController::ResetGlobalError() { Error.reset(); }

}  // namespace Pelmora
