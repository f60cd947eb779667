#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/Utils.h"
#include "messages/Dict.h"
#include "messages/Messages.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"

namespace Pelmora {

// An overlay that the back key closes before it leaves the screen, as a phone's back button
// closes a list laid over the view.
class ClosesOnBack {
 public:
  virtual ~ClosesOnBack() = default;
  // Closes what is open; false when nothing was.
  virtual bool CloseOnBack() = 0;
};

// The spine of every scene: merges the scene's settings with the process-wide ones, keeps the
// history and navigates, and shows errors on the scene's message panels.
class AppController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(AppController)

  // Scene settings.
  std::optional<std::string> previousScene;
  std::optional<std::string> returnScene;
  std::optional<std::string> contentScene;
  std::optional<std::string> browserScene;
  bool noHistory = false;
  std::optional<std::string> webPage;
  std::optional<std::string> helpPage;
  ::Pelmora::Language language = ::Pelmora::Language::Default;
  bool overrideGlobals = false;
  Platform::Handle<Messages> messages;

  // Process-wide state: survives every scene change.
  static inline std::optional<std::string> BrowserScene;
  static inline std::optional<std::string> ContentScene;
  static inline std::optional<std::string> WebPage;
  static inline std::optional<std::string> HelpPage;
  static inline ::Pelmora::Language Language = ::Pelmora::Language::Default;
  static inline std::optional<std::string> Error;
  static inline std::vector<std::string> history;
  static void ResetProcessState();

  template <class T>
  T GetGlobalOrLocal(const T& global, const T& local) const {
    return Utils::GetFirstDefined(global, local, overrideGlobals);
  }

  std::optional<std::string> GetWebPage() const;
  std::optional<std::string> GetHelpPage() const;
  ::Pelmora::Language GetLanguage() const;
  std::string GetCurrentScene() const;

  void GoTo(const std::optional<std::string>& scene);
  void LoadScene(const std::optional<std::string>& scene);
  void Back();
  void RemoveHistoryUntil(const std::string& scene);
  void GoToContent(const std::optional<std::string>& id, const std::optional<std::string>& variationID, float height,
                   float width);
  void LoadContentInScene(std::optional<std::string> scene, const std::optional<std::string>& id,
                          const std::optional<std::string>& variationID, float height, float width);
  void LoadWebPageInApp(const std::optional<std::string>& url);
  void GoToWebPage();
  void GoToHelpPage();
  void OpenExternal(const std::optional<std::string>& url);
  void GoToReturnScene();
  void Exit();

  void SetError(const std::string& message, bool global = false);
  void ResetGlobalError();

  void Remap(const Platform::RemapTable& table) override { messages.Remap(table); }

 protected:
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
};

}  // namespace Pelmora
