#pragma once

#include <string>
#include <vector>

#include "ar/ARController.h"
#include "messages/MessagePanels.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Host {

// What the visitor sees on the current screen, as a command reads it to play the visitor and
// to report.
class VisibleScreen {
 public:
  explicit VisibleScreen(Platform::Engine& engine) : engine_(engine) {}

  template <class T>
  T* Find() const {
    return engine_.CurrentScene() ? engine_.CurrentScene()->FindComponent<T>() : nullptr;
  }
  // The texts of the message panels of one type (MessagePanelNames) that show.
  std::vector<std::string> Panels(const std::string& type) const;
  bool ErrorShown() const { return !Panels(MessagePanelNames::kError).empty(); }
  // The AR screen has its content and loads nothing more.
  bool ContentArrived() const {
    auto* ar = Find<ARController>();
    return ar && ar->GetContent() && !ar->Loading();
  }

 private:
  Platform::Engine& engine_;
};

}  // namespace Pelmora::Host
