#pragma once

#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// One data item of a list: any shared record. Two items are equal when they hold the very
// same record, as records are shared by reference and never copied.
class ListItem {
 public:
  ListItem() = default;
  template <class T>
  ListItem(std::shared_ptr<T> record) : value_(record), identity_(record.get()) {}

  bool IsNone() const { return identity_ == nullptr; }
  // The record when it is a T, else none.
  template <class T>
  std::shared_ptr<T> As() const {
    const auto* held = std::any_cast<std::shared_ptr<T>>(&value_);
    return held ? *held : nullptr;
  }
  friend bool operator==(const ListItem& a, const ListItem& b) { return a.identity_ == b.identity_; }

 private:
  std::any value_;
  const void* identity_ = nullptr;
};

// The base of a list row: it receives its item, shows it, and can remove itself.
class UIListItem : public Platform::Component {
 public:
  using RemoveHandler = std::function<void(UIListItem&)>;

  ListItem item;
  // Raised when the row removes itself, with the row.
  Platform::Event<UIListItem&> OnRemove;

  // Stores the item and, unless it is none, shows it.
  void SetData(ListItem newItem);
  // Destroys the row's object (at the end of the frame), then raises OnRemove. Meant for a
  // control or scene event of the row template.
  void Remove();

 protected:
  virtual void PopulateUI(const ListItem& shown) = 0;
};

// A list view: one row per data item, made from a row template that carries a UIListItem, and
// a placeholder shown while there is no item.
//
// With a viewport the list scrolls: rows of `rowHeight` stack down from the viewport's top and
// only those in view exist, taken from a pool of rows that are reused as they scroll out (a row
// out of use is inactive). Each UI element of a row keeps its template rectangle, counted from
// the row's bottom left, moved to where the row is; elements under an inactive object of the
// template (a dialog template) are left where they are. Without a viewport every item has its
// row, and whoever shows them lays them out.
class UIList : public Platform::Component {
 public:
  // Scene settings.
  Platform::Handle<Platform::Object> rowTemplate;
  Platform::Handle<Platform::Object> whenEmpty;
  std::optional<Platform::Rect> viewport;
  float rowHeight = 0;

  // Replaces every row by one row per element, in order, scrolled to the top.
  void Load(const std::vector<ListItem>& items);
  // Shows `items` in the rows there are, keeping the scroll position as far as it still goes:
  // how the list follows a change of its data.
  void Refresh(const std::vector<ListItem>& items);
  // Destroys every child of the list's object but the row template; no item or row is left.
  void Clear();
  // Shows the placeholder exactly while there is no item.
  void UpdateUI();

  // How far the rows are scrolled, in screen points from the top, and how far they can be.
  float ScrollOffset() const { return scroll_; }
  float MaxScroll() const;
  // Scrolls there (kept within 0..MaxScroll) and lays the rows out again.
  void ScrollTo(float offset);
  // Scrolls as little as brings the item at `index` wholly into view.
  void ScrollIntoView(std::size_t index);

  const std::vector<ListItem>& Items() const { return list; }
  // The rows that show an item, in the items' order.
  const std::vector<Platform::Handle<UIListItem>>& Rows() const { return listItems; }
  // The item index a row shows, if it shows one.
  std::optional<std::size_t> IndexOf(const UIListItem& row) const;

  void Remap(const Platform::RemapTable& table) override {
    rowTemplate.Remap(table);
    whenEmpty.Remap(table);
  }

 protected:
  void OnDestroy() override;
  // Told once of every row made from the template, before it is given its first item.
  virtual void OnRowMade(UIListItem&) {}

 private:
  struct Slot {
    Platform::Handle<UIListItem> row;
    Platform::ScopedConnection removal;
    // The row's UI elements with their rectangles in the row.
    std::vector<std::pair<Platform::Handle<Platform::UiElement>, Platform::Rect>> parts;
    std::optional<std::size_t> index;  // none: in the pool
  };
  void OnItemRemove(UIListItem& listItem);
  // Gives every index in view a row, the rest of the rows back to the pool, and places them.
  void Layout();
  Slot* MakeSlot();
  void Place(Slot& slot) const;

  std::vector<ListItem> list;
  std::vector<Platform::Handle<UIListItem>> listItems;
  std::vector<std::unique_ptr<Slot>> slots_;
  float scroll_ = 0;
};

}  // namespace Pelmora
