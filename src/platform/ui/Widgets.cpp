#include "platform/ui/Widgets.h"

#include "platform/scene/Object.h"

namespace Pelmora::Platform {

bool Button::Tap() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void Rectangle::SetSize(Vector2 newSize) {
  if (newSize == size) return;
  size = newSize;
  OnDimensionsChanged.Raise();
}

}  // namespace Pelmora::Platform
