#pragma once

#include <memory>
#include <unordered_map>

namespace Pelmora::Platform {

class Weakable;

// The shared link between an object and every handle to it; the object's destructor
// empties it, so every handle reads as empty from then on.
struct WeakLink {
  Weakable* target;
};

// Maps the links of a template's parts to their copies while a template is instantiated.
using RemapTable = std::unordered_map<const WeakLink*, Weakable*>;

class Weakable {
 public:
  Weakable() : link_(std::make_shared<WeakLink>(WeakLink{this})) {}
  // A copy is a new object: it gets a link of its own, never the original's.
  Weakable(const Weakable&) : Weakable() {}
  Weakable& operator=(const Weakable&) { return *this; }
  virtual ~Weakable() { link_->target = nullptr; }

  const std::shared_ptr<WeakLink>& Link() const { return link_; }

 private:
  std::shared_ptr<WeakLink> link_;
};

// A non-owning reference to a scene object or component.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) : link_(target ? static_cast<const Weakable*>(target)->Link() : nullptr) {}
  Handle(T& target) : Handle(&target) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other) : Handle(other.get()) {}

  T* get() const {
    if (!link_ || !link_->target) return nullptr;
    return dynamic_cast<T*>(link_->target);
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { link_.reset(); }
  bool operator==(const Handle& other) const { return get() == other.get(); }

  // Points the handle at the copy of its target when the target was part of the copied tree.
  void Remap(const RemapTable& table) {
    if (!link_) return;
    if (auto it = table.find(link_.get()); it != table.end()) link_ = it->second->Link();
  }

 private:
  std::shared_ptr<WeakLink> link_;
};

}  // namespace Pelmora::Platform
