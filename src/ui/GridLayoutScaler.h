#pragma once

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// Sizes the square cells of the grid layout on its object so that the grid's fixed number of
// columns fills the rectangle's width, again whenever the rectangle's dimensions change.
class GridLayoutScaler : public Platform::Component {
 public:
  PELMORA_CLONEABLE(GridLayoutScaler)

  Platform::Handle<Platform::GridLayout> gridLayoutGroup;
  Platform::Handle<Platform::Rectangle> rect;

  // The side is the width over the column count less one spacing, not the exact fit: a full
  // row is one spacing narrower than the rectangle.
  void UpdateCellSize();

 protected:
  void OnStart() override;

 private:
  Platform::ScopedConnection dimensionsChanged_;
};

}  // namespace Pelmora
