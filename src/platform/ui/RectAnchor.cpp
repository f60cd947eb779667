/*
 * Recomputes the rectangle from anchors and the current screen at start and on each frame, then
 * writes it to the object's UI elements.
 */
#include "platform/ui/RectAnchor.h"

#include <algorithm>

#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/services/Screen.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Platform {

void RectAnchor::Apply() {
  // Without an engine or a screen, 1080 by 1920 is assumed.
  const Screen* screen = HasEngine() ? GetEngine().GetServices().screen.get() : nullptr;
  const float width = screen ? static_cast<float>(screen->Width()) : 1080;
  const float height = screen ? static_cast<float>(screen->Height()) : 1920;
  // An anchor of 0.5 on a width of 1080 with offset 10 gives 550.
  const float left = anchorMin.x * width + offsetMin.x, bottom = anchorMin.y * height + offsetMin.y;
  const float right = anchorMax.x * width + offsetMax.x, top = anchorMax.y * height + offsetMax.y;
  // Crossed edges give size zero, never a negative one.
  const Rect rect{left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
  for (const auto& component : GetObject().Components()) {
    auto* element = dynamic_cast<UiElement*>(component.get());
    if (!element) continue;
    element->screenRect = rect;
    if (auto* area = dynamic_cast<Rectangle*>(element)) area->SetSize({rect.width, rect.height});
  }
}

}  // namespace Pelmora::Platform
