#pragma once

#include <optional>
#include <string>

#include "platform/scene/Component.h"

namespace Pelmora {

// The in-app browser. `Url` is the page it opens next.
class BrowserController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(BrowserController)

  static inline std::optional<std::string> Url;
  static void ResetProcessState() { Url.reset(); }
};

}  // namespace Pelmora
