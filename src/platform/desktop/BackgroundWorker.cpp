#include "platform/desktop/BackgroundWorker.h"

#include "platform/core/MainThreadQueue.h"

namespace Pelmora::Platform::Desktop {

Completion BackgroundWorker::Run(std::function<void()> work) {
  Completion done;
  thread_.Post([work = std::move(work), done, &queue = queue_]() mutable {
    work();
    // What the work holds (a request, its answer) is let go on the main thread it came from.
    queue.Post([done, work = std::move(work)] { done.Complete(); });
  });
  return done;
}

}  // namespace Pelmora::Platform::Desktop
