#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace Pelmora {

// A yes/no confirmation box, made from a template by a ToggleButton, shown, answered once and
// then destroyed by whoever showed it. The template binds its yes and no buttons to RespondYes
// and RespondNo.
class Dialog : public Platform::Component {
 public:
  PELMORA_CLONEABLE(Dialog)
  using CallBack = std::function<void(const std::string&)>;

  static inline const std::string ANSWER_YES = "yes";
  static inline const std::string ANSWER_NO = "no";

  // Subscribers are told the answer once; ProvideAnswer drops them afterwards.
  Platform::Event<const std::string&> OnAnswer;

  // Activates the dialog's object, then subscribes `callback` to OnAnswer.
  void Show(CallBack callback);
  // Tells every subscriber the answer, drops them all, then deactivates the dialog's object.
  // A subscriber may destroy the dialog.
  void ProvideAnswer(const std::string& answer);
  void RespondYes();
  void RespondNo();

 private:
  std::vector<Platform::ScopedConnection> shown_;
};

}  // namespace Pelmora
