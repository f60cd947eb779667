#pragma once

#include "platform/services/Toast.h"

namespace Pelmora::Platform::Web {

// A notice shown on the page for a few seconds, over the canvas.
class WebToast final : public Toast {
 public:
  void Show(const std::string& text, bool longDuration) override;
};

}  // namespace Pelmora::Platform::Web
