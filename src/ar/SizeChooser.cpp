/*
 * Offers the sizes an artwork is sold in as a list of buttons and raises OnChoose with the
 * variation of the one tapped. SetSizes drives it: it stores the sizes, finds the one shown, then
 * has MakeRows rebuild the list from both. A tap only closes the list and reports the choice; the
 * ring moves when SetSizes is next called with the new artwork.
 */
#include "ar/SizeChooser.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

using Platform::Log;

void SizeChooser::OnStart() {
  if (button) buttonTap_ = button->onClick.AddListener([this] { Toggle(); });
  // Goes by the sizes already stored, so a SetSizes call made before the start still counts.
  if (button) button->GetObject().SetActive(sizes_.size() > 1);
  if (list) list->SetActive(false);
}

std::string SizeChooser::Centimetres(float metres) const {
  // Rounds to whole millimetres first, which leaves at most one decimal: 0.297 m gives 29.7 and
  // 0.6096 m gives 61.
  return Platform::FormatFloat(std::round(metres * 1000.0f) / 10.0f);
}

void SizeChooser::SetSizes(std::vector<DynamicContent::SizeOption> sizes, const ContentPtr& shown) {
  sizes_ = std::move(sizes);
  known_ = true;
  // Stays empty when nothing is shown or no size matches, and then no row gets a ring.
  current_.reset();
  for (std::size_t i = 0; i < sizes_.size(); ++i)
    if (shown && shown->variationID && sizes_[i].variationID == *shown->variationID) current_ = i;
  // One size is no choice: the button goes and an open list is closed below.
  const bool choice = sizes_.size() > 1 && shown;
  if (button) button->GetObject().SetActive(choice);
  if (buttonLabel && shown)
    buttonLabel->text =
        Platform::FormatComposite(buttonFormat, {Centimetres(shown->dimensions.x), Centimetres(shown->dimensions.y)});
  MakeRows();
  if (!choice) Close();
}

void SizeChooser::MakeRows() {
  rowTaps_.clear();
  // Old rows may be under the finger that chose: they go at the end of the frame.
  for (auto& row : rows_)
    if (row) {
      // Hidden at once, so that old and new rows are not seen together until the old ones are
      // destroyed.
      row->SetActive(false);
      if (HasEngine()) GetEngine().DestroyLater(*row);
    }
  rows_.clear();
  buttons_.clear();
  if (!list) return;
  // From the top of the area down; a long list shares the area out.
  const float n = static_cast<float>(sizes_.size());
  // With a row height of 80, a gap of 20 and an area 600 high, 4 sizes keep the full step of 100,
  // while 10 sizes get 600 / 10 = 60. The check on n avoids dividing by zero for an empty list.
  const float step = n > 0 ? std::min(rowHeight + rowGap, rowsArea.height / n) : rowHeight;
  // The gap gives way before the row does: a step of 100 leaves 80, but a step of 60 gives 48
  // (80%) and not 40.
  const float height = std::max(step - rowGap, step * 0.8f);
  for (std::size_t i = 0; i < sizes_.size(); ++i) {
    const auto& size = sizes_[i];
    // y is the row's lower edge, hence i + 1: in an area from 0 to 600 with a step of 100, the
    // first row starts at 500 and the second at 400.
    const Platform::Rect rect{rowsArea.x, rowsArea.y + rowsArea.height - step * static_cast<float>(i + 1),
                              rowsArea.width, height};
    if (current_ == i) {
      // A ring round the button of the size on the wall, made first so that it lies under it.
      auto& ring = list->AddChild(std::string(SizeChooserNames::kRow) + " mark");
      auto& mark = ring.AddComponent<Platform::Rectangle>();
      mark.screenRect = Platform::Rect{rect.x - markBorder, rect.y - markBorder, rect.width + 2 * markBorder,
                                       rect.height + 2 * markBorder};
      mark.colour = currentColour;
      mark.raycastTarget = false;
      // Kept with the rows so that it is removed with them, but left out of `buttons_`, whose
      // indexes then match those of `sizes_`.
      rows_.emplace_back(&ring);
    }
    auto& row = list->AddChild(std::string(SizeChooserNames::kRow) + " " + std::to_string(i + 1));
    auto& rowButton = row.AddComponent<Platform::Button>();
    rowButton.screenRect = rect;
    // The label takes the button's place and its dark letters.
    auto& label = row.AddChild(SizeChooserNames::kLabel).AddComponent<Platform::Text>();
    // Squeezed rows shrink their letters too: a height of 48 allows 28.8 at most.
    label.fontSize = std::min(fontSize, height * 0.6f);
    label.raycastTarget = false;
    label.text = Platform::FormatComposite(
        rowFormat, {Centimetres(size.dimensions.x), Centimetres(size.dimensions.y), Platform::FormatPrice(size.price)});
    // The listener copies the id, as `sizes_` is replaced by the next SetSizes. It closes the list
    // before raising the choice, so listeners find it shut.
    rowTaps_.push_back(rowButton.onClick.AddListener([this, id = size.variationID] {
      Close();
      Log::Info("Size chosen: variation " + id);
      OnChoose.Raise(id);
    }));
    rows_.emplace_back(&row);
    buttons_.emplace_back(&rowButton);
  }
}

void SizeChooser::Open() {
  if (list && sizes_.size() > 1) list->SetActive(true);
}

void SizeChooser::Close() {
  if (list) list->SetActive(false);
}

void SizeChooser::Toggle() {
  if (IsOpen())
    Close();
  else
    Open();
}

bool SizeChooser::IsOpen() const { return list && list->ActiveSelf(); }

// Reads the texts back from the widgets, top row first; a button without a label is left out.
std::vector<std::string> SizeChooser::RowTexts() const {
  std::vector<std::string> texts;
  for (const auto& button : buttons_)
    if (button)
      if (auto* label = button->GetObject().GetComponentInChildren<Platform::Text>()) texts.push_back(label->text);
  return texts;
}

// Null for an index past the last row.
Platform::Button* SizeChooser::Row(std::size_t index) const {
  return index < buttons_.size() ? buttons_[index].get() : nullptr;
}

void SizeChooser::Remap(const Platform::RemapTable& table) {
  button.Remap(table);
  buttonLabel.Remap(table);
  list.Remap(table);
}

}  // namespace Pelmora
