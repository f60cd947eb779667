#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace Pelmora::Platform {

// Worker threads hand finished results to the main thread through this queue; the frame loop
// runs them at the start of the next frame.
class MainThreadQueue {
 public:
  void Post(std::function<void()> work) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(work));
    }
    posted_.notify_all();
  }

  // Waits until work is posted or `limit` has passed; returns at once when work is waiting.
  // A loop that paces itself between frames waits here, so a finished transfer is taken up
  // when it arrives and not at the end of a fixed sleep.
  template <class Rep, class Period>
  void WaitFor(std::chrono::duration<Rep, Period> limit) {
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, limit, [&] { return !pending_.empty(); });
  }

  void Drain() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(pending_);
    }
    for (auto& w : work) w();
  }

  bool Empty() {
    std::lock_guard lock(mutex_);
    return pending_.empty();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace Pelmora::Platform
