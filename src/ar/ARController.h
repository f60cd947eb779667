#pragma once

#include <optional>
#include <string>

#include "platform/Component.h"
#include "platform/Math.h"

namespace Pelmora {

// The content scene's placement controller. The pending load request lives here: any screen
// asks the content scene to show an artwork through it.
class ARController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(ARController)

  // The pending load request, written only by AppController::LoadContentInScene and read when
  // a content scene starts; never cleared.
  static inline std::optional<std::string> loadID;
  static inline std::optional<std::string> loadVariationID;
  static inline Platform::Vector3 loadDimensions;
  static void ResetProcessState();
};

}  // namespace Pelmora
