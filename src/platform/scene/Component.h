#pragma once

#include <memory>
#include <string>

#include "platform/core/Task.h"
#include "platform/core/Weak.h"

namespace Pelmora::Platform {

class Engine;
class Object;

// The base of everything attached to a scene object. The lifecycle calls follow the frame
// loop: OnCreate when the component first becomes active in a live scene (every component of
// a freshly loaded scene is created before any of them starts), OnEnable each time it becomes
// active and enabled, OnStart once before its first OnFrame, OnFrame every frame while active
// and enabled, OnDisable when it stops being so, OnDestroy once when it is destroyed, if it
// was created.
class Component : public Weakable {
 public:
  Component() = default;
  // A copy is a new component of its own: no owner, no tasks, not yet created.
  Component(const Component& other) : Weakable(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  Object& GetObject() const { return *owner_; }
  Engine& GetEngine() const;
  bool HasEngine() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  // Starts a resumable task owned by this component; it ends when the component is destroyed.
  void StartTask(Task<> task);
  std::size_t RunningTasks() const { return tasks_.Running(); }

  // A copy for instantiating a template; components that cannot be copied give none.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  // Redirects references into a copied template to the copy.
  virtual void Remap(const RemapTable&) {}

 protected:
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnFrame() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class Object;
  friend class Engine;

  Object* owner_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledCalled_ = false;
  bool started_ = false;
  bool destroyed_ = false;
  TaskList tasks_;
};

template <class T>
std::unique_ptr<Component> CloneComponent(const T& source) {
  if constexpr (std::is_copy_constructible_v<T>)
    return std::make_unique<T>(source);
  else
    return nullptr;
}

}  // namespace Pelmora::Platform

// Lets a component be copied when a template that holds it is instantiated.
#define PELMORA_CLONEABLE(Type)                                            \
  std::unique_ptr<::Pelmora::Platform::Component> Clone() const override { \
    return ::Pelmora::Platform::CloneComponent<Type>(*this);               \
  }
