#pragma once

#include <functional>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Weak.h"

namespace Pelmora::Platform {

class Component;

// An event list filled in the scene: each action names a target component and what to call
// on it. Copying a template copies the actions and redirects targets inside the copied tree
// to their copies. Listeners added at run time are not part of the scene and are not copied.
class ActionList {
 public:
  template <class T>
  void Add(T& target, void (T::*method)()) {
    actions_.push_back({Handle<Component>(&target), [method](Component& c) { (static_cast<T&>(c).*method)(); }});
  }
  template <class T>
  void Add(T& target, std::function<void(T&)> call) {
    actions_.push_back({Handle<Component>(&target), [call](Component& c) { call(static_cast<T&>(c)); }});
  }

  // The listener stays while the returned connection does.
  [[nodiscard]] ScopedConnection AddListener(std::function<void()> listener) {
    return runtime_.Subscribe(std::move(listener));
  }
  void RemoveAllListeners() { runtime_.Clear(); }

  // Actions whose target was destroyed are skipped.
  void Invoke() const;

  void Remap(const RemapTable& table) {
    for (auto& action : actions_) action.target.Remap(table);
  }

  std::size_t ActionCount() const { return actions_.size(); }

 private:
  struct Action {
    Handle<Component> target;
    std::function<void(Component&)> call;
  };
  std::vector<Action> actions_;
  Event<> runtime_;
};

}  // namespace Pelmora::Platform
