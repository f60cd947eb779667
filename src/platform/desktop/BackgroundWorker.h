#pragma once

#include <functional>

#include "platform/desktop/JobThread.h"
#include "platform/services/BackgroundWork.h"

namespace Pelmora::Platform {
class MainThreadQueue;
}

namespace Pelmora::Platform::Desktop {

// The desktop's background work: one thread of its own that runs the work in order, each
// completion posted to the main thread's queue together with the work, so what the work holds
// is let go there. Work still waiting when the worker goes is dropped.
class BackgroundWorker : public BackgroundWork {
 public:
  explicit BackgroundWorker(MainThreadQueue& queue) : queue_(queue) {}
  Completion Run(std::function<void()> work) override;

 private:
  MainThreadQueue& queue_;
  JobThread thread_;  // last: joined first
};

}  // namespace Pelmora::Platform::Desktop
