#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace Pelmora::Platform::Desktop {

// One background thread that runs the jobs given to it, in order. Jobs touch no scene object:
// they post what they made to the main thread's queue. Destroying it drops the jobs still
// waiting (nobody is left to receive them) and waits for the one that runs.
class JobThread {
 public:
  // `stackBytes`: the thread's stack, for jobs that need a known one; 0 takes the system's.
  explicit JobThread(std::size_t stackBytes = 0);
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void Post(std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::deque<std::function<void()>> jobs_;
  pthread_t thread_;  // last: starts once the rest is ready
};

}  // namespace Pelmora::Platform::Desktop
