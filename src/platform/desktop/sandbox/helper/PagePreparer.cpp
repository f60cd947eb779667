#include "platform/desktop/sandbox/helper/PagePreparer.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <algorithm>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

// A step's worth: small enough that a writer on the first rows soon finds its pages made, large
// enough that a step costs few calls.
constexpr std::size_t kStep = 1u << 20;

}  // namespace

PagePreparer::PagePreparer() : thread_([this] { Run(); }) {
  // A thread registers itself with the kernel as it begins (rseq), which the lockdown refuses:
  // it is under way before the constructor returns.
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return running_; });
}

PagePreparer::~PagePreparer() {
  {
    std::lock_guard lock(mutex_);
    quit_ = stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PagePreparer::Start(int fd, std::uint8_t* data, std::size_t size) {
  std::unique_lock lock(mutex_);
  stop_ = true;
  changed_.wait(lock, [this] { return !working_; });
  stop_ = false;
  job_ = {fd, data, size};
  changed_.notify_all();
}

void PagePreparer::Stop(const std::uint8_t* data) {
  std::unique_lock lock(mutex_);
  if (job_.data != data) return;
  stop_ = true;
  changed_.wait(lock, [this] { return !working_; });
  job_ = {};
}

void PagePreparer::Run() {
  std::unique_lock lock(mutex_);
  running_ = true;
  changed_.notify_all();
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || (job_.data && !stop_ && !working_); });
    if (quit_) return;
    const Job job = job_;
    working_ = true;
    bool populate = true;
    for (std::size_t at = 0; at < job.size && !stop_;) {
      const std::size_t n = std::min(kStep, job.size - at);
      lock.unlock();
      // Allocating a range at once is cheaper than page by page; mapping what is allocated is
      // what a write fault would do. An old kernel maps nothing ahead: its writer faults them in.
      fallocate(job.fd, 0, static_cast<off_t>(at), static_cast<off_t>(n));
      if (populate && madvise(job.data + at, n, MADV_POPULATE_WRITE) != 0) populate = false;
      lock.lock();
      at += n;
    }
    working_ = false;
    job_ = {};
    changed_.notify_all();
  }
}

}  // namespace Pelmora::Platform::Desktop::Sandbox
