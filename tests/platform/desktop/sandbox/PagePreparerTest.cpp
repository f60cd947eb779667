#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/desktop/sandbox/SandboxWire.h"
#include "platform/desktop/sandbox/helper/PagePreparer.h"

namespace Pelmora::Platform::Desktop::Sandbox {
namespace {

std::uint8_t PatternAt(std::size_t i) { return static_cast<std::uint8_t>(i % 251 + 1); }

struct Mapped {
  explicit Mapped(std::size_t size) : size(size), fd(NewMemoryFile("pelmora-test", size)) {
    void* at = fd ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0) : MAP_FAILED;
    data = at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(at);
  }
  ~Mapped() {
    if (data) munmap(data, size);
  }
  std::size_t Allocated() const {
    struct stat info {};
    return fstat(fd.Get(), &info) == 0 ? static_cast<std::size_t>(info.st_blocks) * 512 : 0;
  }
  std::size_t size;
  Fd fd;
  std::uint8_t* data = nullptr;
};

// Its pages made, or false when that takes longer than a loaded machine would.
bool Made(const Mapped& file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (file.Allocated() < file.size) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// The writer and the preparer work on one mapping at once: whichever reaches a page first makes
// it, and every byte written stays as it was written, whether the writer began before it, with
// it or after it was done.
TEST(PagePreparer, MakesTheFilesPagesWhileKeepingEveryByteTheWriterWrote) {
  constexpr std::size_t kSize = 9u << 20;  // not a whole number of its steps
  enum class Writer { Before, Beside, After };
  for (const Writer writer : {Writer::Before, Writer::Beside, Writer::After}) {
    SCOPED_TRACE(static_cast<int>(writer));
    Mapped file(kSize);
    ASSERT_TRUE(file.data);
    auto write = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) file.data[i] = PatternAt(i);
    };
    PagePreparer pages;
    if (writer == Writer::Before) write(0, kSize / 3);
    pages.Start(file.fd.Get(), file.data, kSize);
    if (writer == Writer::After) {
      ASSERT_TRUE(Made(file));
    }
    write(writer == Writer::Before ? kSize / 3 : 0, kSize);
    EXPECT_TRUE(Made(file));
    pages.Stop(file.data);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < kSize; ++i) wrong += file.data[i] != PatternAt(i);
    EXPECT_EQ(wrong, 0u);
  }
}

// Stopping a job that is under way, or one of a mapping it does not hold, returns; a new job
// ends the one before; the preparer goes on with the next.
TEST(PagePreparer, StopsWhereverItIsAndGoesOnWithTheNext) {
  PagePreparer pages;
  Mapped large(256u << 20), second(256u << 20), small(1u << 20);
  ASSERT_TRUE(large.data && second.data && small.data);
  pages.Start(large.fd.Get(), large.data, large.size);
  pages.Stop(small.data);  // not its job: nothing to wait for
  pages.Stop(large.data);
  const std::size_t stoppedAt = large.Allocated();
  EXPECT_LT(stoppedAt, large.size);
  pages.Start(second.fd.Get(), second.data, second.size);
  pages.Start(small.fd.Get(), small.data, small.size);
  EXPECT_TRUE(Made(small));
  EXPECT_LT(second.Allocated(), second.size);
  EXPECT_EQ(large.Allocated(), stoppedAt);  // nothing more was done to it
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop::Sandbox
