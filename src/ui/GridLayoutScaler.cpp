/*
 * Fits a grid's square cells to its rectangle: once at start, then on each notice that the
 * rectangle's dimensions changed.
 */
#include "ui/GridLayoutScaler.h"

#include "platform/core/Log.h"
#include "platform/scene/Object.h"

namespace Pelmora {

void GridLayoutScaler::OnStart() {
  gridLayoutGroup = GetObject().GetComponent<Platform::GridLayout>();
  rect = GetObject().GetComponent<Platform::Rectangle>();
  if (!gridLayoutGroup) {
    Platform::Log::Error("GridLayoutScaler must sit on an object with a grid layout: " + GetObject().Path());
    SetEnabled(false);
    return;
  }
  if (!rect) {
    Platform::Log::Error("GridLayoutScaler must sit on an object with a rect transform: " + GetObject().Path());
    SetEnabled(false);
    return;
  }
  // Subscribed only once both are found: a notice before that changes nothing.
  dimensionsChanged_ = rect->OnDimensionsChanged.Subscribe([this] {
    if (gridLayoutGroup && rect) UpdateCellSize();
  });
  UpdateCellSize();
}

void GridLayoutScaler::UpdateCellSize() {
  Platform::GridLayout* grid = gridLayoutGroup.get();
  Platform::Rectangle* area = rect.get();
  // Grids without a fixed column count keep their own cell size, as the side is worked out from
  // that count. A width of 300 with 3 columns and a spacing of 10 gives 300 / 3 - 10 = 90, so a
  // row takes 3 * 90 + 2 * 10 = 290.
  if (!grid || !area || grid->constraint != Platform::GridLayout::Constraint::FixedColumnCount) return;
  const float columns = static_cast<float>(grid->constraintCount);
  const float side = area->size.x / columns - grid->spacing.x;
  grid->cellSize = {side, side};
}

}  // namespace Pelmora
