/*
 * Shows a list of items through copies of a row template: one row per item, or only those in view
 * when a viewport and a row height are set. Whatever changes the items or the scroll ends in
 * Layout, which works out the visible range, keeps the rows that already show the right item and
 * refills the others from a pool. A slot ties a row to its index in the list, and the public row
 * list is rebuilt from the slots on each layout. Load starts again at the top, while Refresh keeps
 * the scroll as far as the new length allows.
 */
#include "favourites/UIList.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace Pelmora {

void UIListItem::SetData(ListItem newItem) {
  item = std::move(newItem);
  // A none item is stored but leaves the row's visuals as they were.
  if (!item.IsNone()) PopulateUI(item);
}

void UIListItem::Remove() {
  Platform::Engine* engine = GetObject().GetEngine();
  if (!engine) return;
  const Platform::Handle<UIListItem> self(this);
  // Taken first: a subscriber may be what destroys the row's owner.
  const auto raise = OnRemove.Raiser();
  engine->Destroy(GetObject());
  if (self) raise(*self);
}

namespace {

// The UI elements of a row's tree, but those under an object that is inactive in the template.
void CollectParts(Platform::Object& object, bool isRoot,
                  std::vector<std::pair<Platform::Handle<Platform::UiElement>, Platform::Rect>>& parts) {
  if (!isRoot && !object.ActiveSelf()) return;
  for (const auto& component : object.Components())
    if (auto* element = dynamic_cast<Platform::UiElement*>(component.get()); element && element->screenRect)
      parts.emplace_back(element, *element->screenRect);
  for (const auto& child : object.Children()) CollectParts(*child, false, parts);
}

}  // namespace

// `items` must not be this object's own `list`, which Clear empties before the copy is made.
void UIList::Load(const std::vector<ListItem>& items) {
  Clear();
  list = items;
  if (Platform::Object* row = rowTemplate.get()) row->SetActive(false);
  Layout();
  UpdateUI();
}

// Rows stay only where the same item still has the same index. If item 2 of 5 is gone, rows 0 and
// 1 are kept and those from 2 on are filled anew.
void UIList::Refresh(const std::vector<ListItem>& items) {
  list = items;
  Layout();
  UpdateUI();
}

void UIList::Clear() {
  // First, so a row that removes itself before it is gone cannot touch the new list.
  slots_.clear();
  Platform::Object& own = GetObject();
  Platform::Engine* engine = own.GetEngine();
  // Gathered first, since destroying a child may change the collection being walked; the handles
  // show which are still there.
  std::vector<Platform::Handle<Platform::Object>> doomed;
  for (const auto& child : own.Children())
    if (child.get() != rowTemplate.get()) doomed.emplace_back(child.get());
  for (const auto& child : doomed)
    if (child && engine) engine->Destroy(*child);
  list.clear();
  listItems.clear();
  scroll_ = 0;
}

void UIList::UpdateUI() {
  if (whenEmpty) whenEmpty->SetActive(list.empty());
}

float UIList::MaxScroll() const {
  if (!viewport || rowHeight <= 0) return 0;
  // Ten rows of 50 in a viewport of 300 give 200; three rows would give -150, so 0.
  return std::max(0.0f, static_cast<float>(list.size()) * rowHeight - viewport->height);
}

void UIList::ScrollTo(float offset) {
  const float clamped = std::clamp(offset, 0.0f, MaxScroll());
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Layout();
}

// Scrolls the least that shows the whole row. With rows of 50, a viewport of 300 and scroll 0, row
// 7 ends at 400, so the scroll becomes 100; a row above the view is brought to its top edge.
void UIList::ScrollIntoView(std::size_t index) {
  if (!viewport || rowHeight <= 0 || index >= list.size()) return;
  const float top = static_cast<float>(index) * rowHeight;
  if (top < scroll_)
    ScrollTo(top);
  else if (top + rowHeight > scroll_ + viewport->height)
    ScrollTo(top + rowHeight - viewport->height);
}

// A pooled row has a slot but no index, so it gives none, like a row that is not of this list.
std::optional<std::size_t> UIList::IndexOf(const UIListItem& row) const {
  for (const auto& slot : slots_)
    if (slot->row.get() == &row) return slot->index;
  return std::nullopt;
}

UIList::Slot* UIList::MakeSlot() {
  Platform::Object* row = rowTemplate.get();
  if (!row) return nullptr;
  Platform::Object& copy = Platform::Instantiate(*row, GetObject());
  copy.SetActive(true);
  auto* listItem = copy.GetComponent<UIListItem>();
  if (!listItem) {
    Platform::Log::Error("The row template '" + row->Path() + "' has no UIListItem component.");
    return nullptr;
  }
  auto slot = std::make_unique<Slot>();
  slot->row = listItem;
  const Platform::Handle<UIList> self(this);
  slot->removal = listItem->OnRemove.Subscribe([self](UIListItem& removed) {
    if (self) self->OnItemRemove(removed);
  });
  // Read before Place first moves anything: these rectangles are the template's, and Place works
  // from them each time, so offsets do not add up.
  if (viewport) CollectParts(copy, true, slot->parts);
  OnRowMade(*listItem);
  // Slots sit behind unique pointers, so the raw pointers Layout gathers stay valid while this
  // grows.
  slots_.push_back(std::move(slot));
  return slots_.back().get();
}

void UIList::Place(Slot& slot) const {
  if (!viewport || !slot.index) return;
  // The row's top edge, y up from the screen's foot.
  const float top = viewport->y + viewport->height - (static_cast<float>(*slot.index) * rowHeight - scroll_);
  const float bottom = top - rowHeight;
  for (auto& [element, rect] : slot.parts)
    if (element) element->screenRect = Platform::Rect{viewport->x + rect.x, bottom + rect.y, rect.width, rect.height};
}

void UIList::Layout() {
  // The list may have become shorter since the last layout.
  scroll_ = std::clamp(scroll_, 0.0f, MaxScroll());
  std::size_t first = 0, last = list.size();
  if (viewport && rowHeight > 0) {
    // Partly visible rows count: scroll 120, height 300 and rows of 50 give first 2 (from 2.4) and
    // last 9 (from 8.4), so rows 2 to 8.
    first = static_cast<std::size_t>(std::floor(scroll_ / rowHeight));
    last = std::min(list.size(), static_cast<std::size_t>(std::ceil((scroll_ + viewport->height) / rowHeight)));
    // Keeps `last - first` from wrapping round, as both are unsigned.
    first = std::min(first, last);
  }
  std::erase_if(slots_, [](const auto& slot) { return !slot->row; });
  // Rows that still show their item in view keep it; the others go back to the pool.
  std::vector<Slot*> shown(last - first, nullptr);
  std::vector<Slot*> pool;
  for (const auto& slot : slots_) {
    const auto index = slot->index;
    // The item is compared as well as the index, because a refresh can put another item in the
    // same place. A second slot for a place already taken goes to the pool.
    if (index && *index >= first && *index < last && !shown[*index - first] && slot->row->item == list[*index]) {
      shown[*index - first] = slot.get();
    } else {
      slot->index.reset();
      pool.push_back(slot.get());
    }
  }
  const Platform::Handle<UIList> self(this);
  for (std::size_t i = first; i < last; ++i) {
    Slot*& slot = shown[i - first];
    if (slot) continue;
    if (!pool.empty()) {
      slot = pool.back();
      pool.pop_back();
    } else if (!(slot = MakeSlot())) {
      continue;
    }
    slot->index = i;
    Place(*slot);
    // Given its item before it shows again, so it never wakes up with the one it had.
    slot->row->SetData(list[i]);
    // Filling a row runs its own code, which may destroy this list; no member may be touched after
    // that.
    if (!self) return;
    slot->row->GetObject().SetActive(true);
  }
  // Spare rows are hidden and let go of their item, but stay for the next scroll.
  for (Slot* slot : pool) {
    slot->row->GetObject().SetActive(false);
    slot->row->item = ListItem();
  }
  listItems.clear();
  for (Slot* slot : shown)
    if (slot) {
      // Kept rows need this too, as the scroll may have moved under them.
      Place(*slot);
      listItems.emplace_back(slot->row.get());
    }
}

void UIList::OnItemRemove(UIListItem& listItem) {
  // Takes out the first equal item; if there is none, the list stays and only the row's slot goes.
  if (auto it = std::find(list.begin(), list.end(), listItem.item); it != list.end()) {
    const auto removed = static_cast<std::size_t>(it - list.begin());
    list.erase(it);
    // The rows after it keep their items, one place up.
    for (const auto& slot : slots_)
      if (slot->index && *slot->index > removed) --*slot->index;
  }
  // The row is on its way out: it leaves the pool too.
  std::erase_if(slots_, [&](const auto& slot) { return slot->row.get() == &listItem; });
  Layout();
  UpdateUI();
}

void UIList::OnDestroy() { slots_.clear(); }

}  // namespace Pelmora
