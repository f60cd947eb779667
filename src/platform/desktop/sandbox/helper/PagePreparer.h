#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Pelmora::Platform::Desktop::Sandbox {

// Makes the pages of a memory file and its mapping ahead of whoever writes into them, on a thread
// of its own: a 24 MP picture's 23 MB of shared pages take about 25 ms to allocate and map, which
// its decode, writing from the top down, need not wait for. A page the writer reaches first it
// makes itself, as with any mapping; what it wrote is never touched. Made before the lockdown,
// which lets no thread start after it.
class PagePreparer {
 public:
  PagePreparer();
  // Stops what it does and joins its thread.
  ~PagePreparer();
  PagePreparer(const PagePreparer&) = delete;
  PagePreparer& operator=(const PagePreparer&) = delete;

  // Makes the `size` bytes at `data`, the mapping of `fd` from its start, from the start on. The
  // mapping must stay until Stop(data) has returned.
  void Start(int fd, std::uint8_t* data, std::size_t size);
  // Returns once nothing is done to the mapping at `data` any more.
  void Stop(const std::uint8_t* data);

 private:
  struct Job {
    int fd = -1;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;  // the one to do or being done; no data when none
  bool working_ = false;
  bool stop_ = false;  // the job in hand ends at its next step
  bool quit_ = false;
  bool running_ = false;  // its thread has begun
  std::thread thread_;    // last: it uses the rest
};

}  // namespace Pelmora::Platform::Desktop::Sandbox
