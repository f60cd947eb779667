#include "favourites/UIList.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace Pelmora {

void UIListItem::SetData(ListItem newItem) {
  item = std::move(newItem);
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

void UIList::Load(const std::vector<ListItem>& items) {
  Clear();
  list = items;
  Platform::Object* row = rowTemplate.get();
  if (row) row->SetActive(false);
  const Platform::Handle<UIList> self(this);
  for (const ListItem& element : list) {
    if (!row) break;
    Platform::Object& copy = Platform::Instantiate(*row, GetObject());
    copy.SetActive(true);
    auto* listItem = copy.GetComponent<UIListItem>();
    if (!listItem) {
      Platform::Log::Error("The row template '" + row->Path() + "' has no UIListItem component.");
      continue;
    }
    connections_.push_back(listItem->OnRemove.Subscribe([self](UIListItem& removed) {
      if (self) self->OnItemRemove(removed);
    }));
    listItems.emplace_back(listItem);
    listItem->SetData(element);
  }
  UpdateUI();
}

void UIList::Clear() {
  // First, so a row that removes itself before it is gone cannot touch the new list.
  connections_.clear();
  Platform::Object& own = GetObject();
  Platform::Engine* engine = own.GetEngine();
  std::vector<Platform::Handle<Platform::Object>> doomed;
  for (const auto& child : own.Children())
    if (child.get() != rowTemplate.get()) doomed.emplace_back(child.get());
  for (const auto& child : doomed)
    if (child && engine) engine->Destroy(*child);
  list.clear();
  listItems.clear();
}

void UIList::UpdateUI() {
  if (whenEmpty) whenEmpty->SetActive(list.empty());
}

void UIList::OnItemRemove(UIListItem& listItem) {
  if (auto it = std::find(list.begin(), list.end(), listItem.item); it != list.end()) list.erase(it);
  for (std::size_t i = 0; i < listItems.size(); ++i) {
    if (listItems[i].get() != &listItem) continue;
    listItems.erase(listItems.begin() + static_cast<std::ptrdiff_t>(i));
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  UpdateUI();
}

void UIList::OnDestroy() { connections_.clear(); }

}  // namespace Pelmora
