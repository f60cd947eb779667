/*
 * Hands work to the services' background runner, or runs it before returning when there is none.
 */
#include "platform/services/BackgroundWork.h"

#include "platform/services/Services.h"

namespace Pelmora::Platform {

Completion RunInBackground(const Services& services, std::function<void()> work) {
  if (services.background) return services.background->Run(std::move(work));
  work();
  Completion done;
  done.Complete();
  return done;
}

}  // namespace Pelmora::Platform
