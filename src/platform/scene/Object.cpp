/*
 * Keeps the object tree: who owns whom, which components are running, where things are in the
 * world, and deep copies. Changes to the tree, the components or an active flag end in
 * RefreshActivation, which makes lifecycle calls only inside a live scene, so a tree can be built
 * detached and comes alive once attached. World placement is worked out through the parents on
 * each request and never cached. Teardown makes the closing lifecycle calls and has to run before
 * the object is destroyed.
 */
#include "platform/scene/Object.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"

namespace Pelmora::Platform {

Object::Object(std::string objectName) : name(std::move(objectName)) {}

Object::~Object() {
  // Children go first, moved out so that nothing walks a half-destroyed list.
  auto children = std::move(children_);
  children.clear();
  auto components = std::move(components_);
  components.clear();
}

bool Object::ActiveInHierarchy() const {
  for (const Object* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

// Under an inactive ancestor the flag still changes, but the object stays inactive in the
// hierarchy and no component is enabled.
void Object::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  RefreshActivation();
}

Scene* Object::GetScene() const {
  // Only the root knows its scene, so a detached tree gives null here, and GetEngine and Live
  // follow from that.
  const Object* o = this;
  while (o->parent_) o = o->parent_;
  return o->scene_;
}

Engine* Object::GetEngine() const {
  Scene* scene = GetScene();
  return scene ? scene->GetEngine() : nullptr;
}

bool Object::Live() const {
  Scene* scene = GetScene();
  return scene && scene->Live() && !markedForDestroy_;
}

Object& Object::AddChild(std::string childName) { return AddChild(std::make_unique<Object>(std::move(childName))); }

Object& Object::AddChild(std::unique_ptr<Object> child) {
  Object& ref = *child;
  child->parent_ = this;
  // A former root must not keep its scene pointer; from now on the scene is found through the
  // parent.
  child->scene_ = nullptr;
  children_.push_back(std::move(child));
  // Has to follow the attachment, since the refresh looks up the scene and the active flags
  // through parent_.
  ref.RefreshActivation();
  return ref;
}

// Makes no lifecycle calls: enabled components stay enabled until the object is attached again and
// refreshed there. Gives null when `child` is not a direct child.
std::unique_ptr<Object> Object::Detach(Object& child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
  if (it == children_.end()) return nullptr;
  auto owned = std::move(*it);
  children_.erase(it);
  owned->parent_ = nullptr;
  return owned;
}

void Object::SetParent(Object* newParent, bool keepWorldPlacement) {
  // World values are read before the move, while the old parent still defines them.
  const Vector3 worldPosition = Position();
  const Quaternion worldRotation = Rotation();
  const Vector3 worldScale = LossyScale();
  Scene* scene = GetScene();
  std::unique_ptr<Object> self = parent_ ? parent_->Detach(*this) : (scene ? scene->DetachRoot(*this) : nullptr);
  // An object with neither parent nor scene has no owner to take it from, so nothing changes.
  if (!self) return;
  if (newParent) {
    newParent->AddChild(std::move(self));
  } else if (scene) {
    scene->AddRoot(std::move(self));
  }
  if (keepWorldPlacement) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    const Vector3 parentScale = parent_ ? parent_->LossyScale() : Vector3{1, 1, 1};
    // World scale is parent scale times local scale, so a world scale of 6 under a parent of 3
    // needs a local 2.
    localScale = SafeDivide(worldScale, parentScale);
  }
}

Object* Object::FindChild(std::string_view childName) const {
  for (const auto& child : children_)
    if (child->name == childName) return child.get();
  return nullptr;
}

Object* Object::FindInTree(std::string_view objectName) {
  if (name == objectName) return this;
  for (const auto& child : children_)
    if (auto* found = child->FindInTree(objectName)) return found;
  return nullptr;
}

std::string Object::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

Component& Object::AddComponent(std::unique_ptr<Component> component) {
  Component& ref = *component;
  component->owner_ = this;
  components_.push_back(std::move(component));
  // On a live, active object OnCreate and OnEnable run before this returns, so settings they read
  // must be in the component already.
  RefreshActivation();
  return ref;
}

void Object::RefreshActivation() {
  if (!Live()) return;
  const bool active = ActiveInHierarchy();
  // Index loops: a lifecycle call may add components or children.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (active) {
      if (!c->created_) {
        // Each flag is set before its call, because a handler that adds a component or child can
        // lead back here and would otherwise be called twice. OnCreate waits for the first time
        // the object is active and then never repeats.
        c->created_ = true;
        c->OnCreate();
      }
      if (c->enabled_ && !c->enabledCalled_) {
        c->enabledCalled_ = true;
        c->OnEnable();
      }
    } else if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActivation();
}

void Object::Teardown() {
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    // Marked first, so that a refresh or second teardown started by a handler skips this
    // component.
    c->destroyed_ = true;
    if (c->enabledCalled_) {
      c->enabledCalled_ = false;
      c->OnDisable();
    }
    // A component that was never active had no OnCreate and so gets no OnDestroy.
    if (c->created_) c->OnDestroy();
    c->tasks_.Clear();
  }
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->Teardown();
}

Vector3 Object::Position() const {
  if (!parent_) return localPosition;
  return parent_->TransformPoint(localPosition);
}

// Scales, then rotates, then moves: local (1, 0, 0) on an unrotated object at (5, 0, 0) with scale
// 2 gives (7, 0, 0).
Vector3 Object::TransformPoint(Vector3 local) const { return Position() + Rotation() * Scale(LossyScale(), local); }

void Object::SetPosition(Vector3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  // Undoes TransformPoint in reverse order: for a parent at 5 with scale 2, world 7 becomes 2 and
  // then local 1.
  const Vector3 relative = parent_->Rotation().Inverse() * (world - parent_->Position());
  localPosition = SafeDivide(relative, parent_->LossyScale());
}

Quaternion Object::Rotation() const { return parent_ ? parent_->Rotation() * localRotation : localRotation; }

void Object::SetRotation(Quaternion world) { localRotation = parent_ ? parent_->Rotation().Inverse() * world : world; }

Vector3 Object::LossyScale() const { return parent_ ? Scale(parent_->LossyScale(), localScale) : localScale; }

namespace {
void CopyInto(const Object& source, Object& copy, RemapTable& table) {
  copy.localPosition = source.localPosition;
  copy.localRotation = source.localRotation;
  copy.localScale = source.localScale;
  // Objects and components share one table, keyed by the source's link, so references to either
  // can be redirected.
  table[source.Link().get()] = &copy;
  for (const auto& component : source.Components()) {
    auto cloned = component->Clone();
    if (!cloned) {
      Log::Error("Cannot copy a component of '" + source.Path() + "'.");
      // The copy goes on without this component.
      continue;
    }
    table[component->Link().get()] = cloned.get();
    // The copy is still detached, so adding components and children here makes no lifecycle calls.
    copy.AddComponent(std::move(cloned));
  }
  for (const auto& child : source.Children()) {
    auto childCopy = std::make_unique<Object>(child->name);
    childCopy->SetActive(child->ActiveSelf());
    CopyInto(*child, *childCopy, table);
    copy.AddChild(std::move(childCopy));
  }
}

void RemapTree(Object& object, const RemapTable& table) {
  for (const auto& component : object.Components()) component->Remap(table);
  for (const auto& child : object.Children()) RemapTree(*child, table);
}
}  // namespace

std::unique_ptr<Object> CopyTree(const Object& source) {
  auto copy = std::make_unique<Object>(source.name);
  copy->SetActive(source.ActiveSelf());
  RemapTable table;
  CopyInto(source, *copy, table);
  // Needs a pass of its own: a component may refer to something later in the tree, which enters
  // the table only once everything is copied.
  RemapTree(*copy, table);
  return copy;
}

// Attaching comes last, so OnCreate already sees the redirected references.
Object& Instantiate(const Object& source, Object& parent) { return parent.AddChild(CopyTree(source)); }

}  // namespace Pelmora::Platform
