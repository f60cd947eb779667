/*
 * Runs the stored actions that have a target, then raises the runtime event.
 */
#include "platform/ActionList.h"

#include "platform/Component.h"

namespace Pelmora::Platform {

void ActionList::Invoke() const {
  // An action may change the list while this copy is walked.
  const auto actions = actions_;
  for (const auto& action : actions)
    if (Component* target = action.target.get()) action.call(*target);
  runtime_.Raise();
}

}  // namespace Pelmora::Platform
