#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace Pelmora::Platform {

// Worker threads hand finished results to the main thread through this queue; the frame loop
// runs them at the start of the next frame.
class MainThreadQueue {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(work));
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
  std::vector<std::function<void()>> pending_;
};

}  // namespace Pelmora::Platform
