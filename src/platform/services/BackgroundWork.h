#pragma once

#include <functional>

#include "platform/core/Task.h"

namespace Pelmora::Platform {

struct Services;

// Runs work that touches no scene object and no process-wide state (a parse, a search) off the
// main thread; its completion is set on the main thread once the work has run, so a task that
// awaits it goes on in a later frame.
class BackgroundWork {
 public:
  virtual ~BackgroundWork() = default;
  virtual Completion Run(std::function<void()> work) = 0;
};

// Through the services' background work, or here and now when they have none (a test that put
// none in): the completion is then already set.
Completion RunInBackground(const Services& services, std::function<void()> work);

}  // namespace Pelmora::Platform
