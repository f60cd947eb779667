/*
 * Switches components on and off and starts their tasks. enabledCalled_ remembers an OnEnable not
 * yet followed by OnDisable, which keeps the two calls paired however often the flag changes.
 */
#include "platform/scene/Component.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"

namespace Pelmora::Platform {

Component::~Component() = default;

Engine& Component::GetEngine() const { return *owner_->GetEngine(); }

bool Component::HasEngine() const { return owner_ && owner_->GetEngine(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Without an owner, or once destroyed, the component changes its flag and gets no call.
  if (!owner_ || destroyed_) return;
  if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  } else if (enabled && owner_->ActiveInHierarchy() && created_ && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
  }
}

bool Component::IsActiveAndEnabled() const { return owner_ && enabled_ && !destroyed_ && owner_->ActiveInHierarchy(); }

void Component::StartTask(Task<> task) {
  if (destroyed_ || !HasEngine()) return;
  tasks_.Start(std::move(task), GetEngine());
}

}  // namespace Pelmora::Platform
