#include "host/VisibleScreen.h"

#include "messages/Messages.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Host {

std::vector<std::string> VisibleScreen::Panels(const std::string& type) const {
  std::vector<std::string> shown;
  if (!engine_.CurrentScene()) return shown;
  for (auto* messages : engine_.CurrentScene()->FindComponents<Messages>()) {
    Platform::Object* panel = messages->GetObject().FindChild(type);
    if (!panel || !panel->ActiveInHierarchy()) continue;
    auto* message = panel->GetComponent<Message>();
    shown.push_back(message && message->messageText ? message->messageText->text : "");
  }
  return shown;
}

}  // namespace Pelmora::Host
