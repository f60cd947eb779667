/*
 * Turns a tap into the button's click actions and reports whether it was taken.
 */
#include "platform/Widgets.h"

#include "platform/Object.h"

namespace Pelmora::Platform {

bool Button::Tap() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace Pelmora::Platform
