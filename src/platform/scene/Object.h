#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"

namespace Pelmora::Platform {

class Scene;
class Engine;

// A scene object: a name, an own active flag, a transform, children and components. An object
// owns its children and components; the parent is a plain back pointer.
class Object final : public Weakable {
 public:
  explicit Object(std::string name = "Object");
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name;

  // --- activation
  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const;
  void SetActive(bool active);

  // --- tree
  Object* Parent() const { return parent_; }
  Scene* GetScene() const;
  Engine* GetEngine() const;
  const std::vector<std::unique_ptr<Object>>& Children() const { return children_; }
  Object& AddChild(std::string childName);
  Object& AddChild(std::unique_ptr<Object> child);
  // Moves this object under `parent` (or to the scene's roots when none). With
  // `keepWorldPlacement` its world position, rotation and scale stay as they were.
  void SetParent(Object* parent, bool keepWorldPlacement);
  Object* FindChild(std::string_view childName) const;
  // Depth-first: this object, then each child with its whole subtree, in child order.
  Object* FindInTree(std::string_view objectName);
  std::string Path() const;

  // --- components
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    AddComponent(std::unique_ptr<Component>(std::move(component)));
    return ref;
  }
  Component& AddComponent(std::unique_ptr<Component> component);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // This object first, then the descendants depth-first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = true) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = true) const {
    std::vector<T*> found;
    CollectInChildren(found, includeInactive);
    return found;
  }
  // This object first, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  // --- transform
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale{1, 1, 1};

  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Quaternion Rotation() const;
  void SetRotation(Quaternion world);
  Vector3 LossyScale() const;
  Vector3 Forward() const { return Rotation() * Vector3{0, 0, 1}; }
  // World point of a point given in this object's local space.
  Vector3 TransformPoint(Vector3 local) const;

 private:
  friend class Scene;
  friend class Engine;

  template <class T>
  void CollectInChildren(std::vector<T*>& found, bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    for (const auto& child : children_) child->CollectInChildren(found, includeInactive);
  }
  bool Live() const;
  // Brings the components' lifecycle in line with the activation state.
  void RefreshActivation();
  void Teardown();
  std::unique_ptr<Object> Detach(Object& child);

  bool activeSelf_ = true;
  bool markedForDestroy_ = false;
  Object* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on root objects only
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Deep copy of a template: components copy their settings, and references that point inside
// the copied tree are redirected to the copy. The copy is attached under `parent` keeping its
// local placement; with no parent it stays detached and owned by the caller.
std::unique_ptr<Object> CopyTree(const Object& source);
Object& Instantiate(const Object& source, Object& parent);

}  // namespace Pelmora::Platform
