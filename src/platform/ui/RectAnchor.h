#pragma once

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace Pelmora::Platform {

// Keeps the rectangles of its object where anchors on the screen put them, so they follow the
// screen's size and orientation: each corner at a fraction of the screen (from the bottom left,
// y up), moved by an offset in pixels. It writes the screen rectangle of every UI element on
// the object, and the size of its Rectangle (which tells that rectangle's listeners).
class RectAnchor : public Component {
 public:
  PELMORA_CLONEABLE(RectAnchor)

  Vector2 anchorMin{0, 0};
  Vector2 anchorMax{1, 1};
  Vector2 offsetMin;  // pixels added to the lower left corner
  Vector2 offsetMax;  // pixels added to the upper right corner

  void Apply();

 protected:
  void OnStart() override { Apply(); }
  void OnFrame() override { Apply(); }
};

}  // namespace Pelmora::Platform
