/*
 * Holds the behaviour of the widgets that do more than store state. A grid reads the screen
 * rectangle of the Rectangle on its own object and writes one to its children's elements, so that
 * rectangle must be set before the grid can place anything.
 */
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"

namespace Pelmora::Platform {

bool Button::Tap() {
  if (!interactable || !IsActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void GridLayout::Arrange() {
  const Rectangle* area = GetObject().GetComponent<Rectangle>();
  if (!area || !area->screenRect || cellSize.x <= 0 || cellSize.y <= 0) return;
  const Rect& box = *area->screenRect;
  std::vector<Object*> cells;
  for (const auto& child : GetObject().Children())
    if (child->ActiveSelf()) cells.push_back(child.get());
  if (cells.empty()) return;
  const int count = static_cast<int>(cells.size());
  int columns = 1;
  if (constraint == Constraint::FixedColumnCount) {
    columns = std::max(1, constraintCount);
  } else if (constraint == Constraint::FixedRowCount) {
    // Rounded up, so the rows suffice: 7 children in 3 rows need 3 columns.
    columns = (count + std::max(1, constraintCount) - 1) / std::max(1, constraintCount);
  } else {
    // The last column needs no gap after it, hence the added spacing: width 320, cells of 100 and
    // gaps of 10 give 330 / 110 = 3.
    columns = std::max(1, static_cast<int>(std::floor((box.width + spacing.x) / (cellSize.x + spacing.x))));
  }
  // Keeps empty columns out of the block's width, which centring uses.
  columns = std::min(columns, count);
  const int rows = (count + columns - 1) / columns;
  const float blockWidth = columns * cellSize.x + (columns - 1) * spacing.x;
  const float blockHeight = rows * cellSize.y + (rows - 1) * spacing.y;
  float left = box.x, top = box.y + box.height;
  if (childAlignment == Alignment::MiddleCenter) {
    left += (box.width - blockWidth) / 2;
    top -= (box.height - blockHeight) / 2;
  }
  for (int i = 0; i < count; ++i) {
    const int row = i / columns, column = i % columns;
    // y points up, so rows go down by subtraction.
    const Rect cell{left + column * (cellSize.x + spacing.x), top - row * (cellSize.y + spacing.y) - cellSize.y,
                    cellSize.x, cellSize.y};
    for (const auto& component : cells[i]->Components())
      if (auto* element = dynamic_cast<UiElement*>(component.get())) element->screenRect = cell;
  }
}

void Spinner::OnFrame() {
  step = static_cast<int>(std::fmod(std::floor(GetEngine().Time() * stepsPerSecond), kSpokes));
}

void Rectangle::SetSize(Vector2 newSize) {
  // Lets RectAnchor call this every frame without waking listeners.
  if (newSize == size) return;
  size = newSize;
  OnDimensionsChanged.Raise();
}

}  // namespace Pelmora::Platform
