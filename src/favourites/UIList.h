#pragma once

#include <any>
#include <memory>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"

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
class UIList : public Platform::Component {
 public:
  // Scene settings.
  Platform::Handle<Platform::Object> rowTemplate;
  Platform::Handle<Platform::Object> whenEmpty;

  // Replaces every row by one row per element, in order.
  void Load(const std::vector<ListItem>& items);
  // Destroys every child of the list's object but the row template; no item or row is left.
  void Clear();
  // Shows the placeholder exactly while there is no item.
  void UpdateUI();

  const std::vector<ListItem>& Items() const { return list; }
  const std::vector<Platform::Handle<UIListItem>>& Rows() const { return listItems; }

  void Remap(const Platform::RemapTable& table) override {
    rowTemplate.Remap(table);
    whenEmpty.Remap(table);
  }

 protected:
  void OnDestroy() override;

 private:
  void OnItemRemove(UIListItem& listItem);

  std::vector<ListItem> list;
  std::vector<Platform::Handle<UIListItem>> listItems;
  std::vector<Platform::ScopedConnection> connections_;  // parallel to listItems
};

}  // namespace Pelmora
