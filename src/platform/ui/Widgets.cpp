#include "platform/ui/Widgets.h"

#include "platform/scene/Object.h"

namespace Pelmora::Platform {

bool Button::Tap() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace Pelmora::Platform
