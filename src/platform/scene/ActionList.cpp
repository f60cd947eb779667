#include "platform/scene/ActionList.h"

#include "platform/scene/Component.h"

namespace Pelmora::Platform {

void ActionList::Invoke() const {
  // An action may destroy the list's owner: keep what is needed after it.
  const auto actions = actions_;
  const auto raiseRuntime = runtime_.Raiser();
  for (const auto& action : actions)
    if (Component* target = action.target.get()) action.call(*target);
  raiseRuntime();
}

}  // namespace Pelmora::Platform
