#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/BackgroundWorker.h"
#include "platform/services/Services.h"

namespace Pelmora::Platform::Desktop {
namespace {

TEST(BackgroundWorker, WorkRunsOffTheMainThreadAndIsDoneAndLetGoOnlyOnceTheMainThreadTakesItUp) {
  MainThreadQueue queue;
  BackgroundWorker worker(queue);
  std::promise<std::thread::id> ranOn;
  std::optional<std::thread::id> releasedOn;
  // What the work holds, as a request it reads would be.
  std::shared_ptr<int> held(new int(0), [&](int* p) {
    releasedOn = std::this_thread::get_id();
    delete p;
  });
  const Completion done = worker.Run([&, held] { ranOn.set_value(std::this_thread::get_id()); });
  held.reset();
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  // The work has run; the completion waits for the main thread's queue.
  queue.WaitFor(std::chrono::seconds(10));
  EXPECT_FALSE(done.Done());
  queue.Drain();
  EXPECT_TRUE(done.Done());
  EXPECT_EQ(releasedOn, std::this_thread::get_id());
}

TEST(BackgroundWork, WithoutTheServiceTheWorkRunsAtOnceAndIsDone) {
  Services services;
  bool ran = false;
  const Completion done = RunInBackground(services, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(done.Done());
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
