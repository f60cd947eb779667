/*
 * Runs posted jobs one at a time on a single pthread. Post and the destructor change the queue and
 * the stop flag under the mutex, then wake Run, which takes jobs from the front.
 */
#include "platform/desktop/JobThread.h"

#include <cstdio>
#include <cstdlib>

namespace Pelmora::Platform::Desktop {

JobThread::JobThread(std::size_t stackBytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackBytes > 0) pthread_attr_setstacksize(&attributes, stackBytes);
  const auto run = [](void* self) -> void* {
    static_cast<JobThread*>(self)->Run();
    return nullptr;
  };
  const int failed = pthread_create(&thread_, &attributes, run, this);
  pthread_attr_destroy(&attributes);
  // As std::thread does, though without an exception to carry it.
  if (failed) {
    std::fprintf(stderr, "JobThread: cannot start a thread (error %d)\n", failed);
    std::abort();
  }
}

JobThread::~JobThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  pthread_join(thread_, nullptr);
}

void JobThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobThread::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Checked before the queue, so jobs still waiting are dropped when the thread stops.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Run without the lock, so other threads can post during a long job and a job can itself call
    // Post.
    job();
  }
}

}  // namespace Pelmora::Platform::Desktop
