/*
 * Passes one growing body from the thread that writes it to a reader that waits for more. Append,
 * End and Abort change the state under the mutex and then wake the waiters, while WaitBeyond and
 * Now return a snapshot of pointer, size and flags.
 */
#include "platform/desktop/image/ByteStream.h"

namespace Pelmora::Platform::Desktop {

ByteStream::ByteStream(std::size_t capacity) : capacity_(capacity), bytes_(std::make_shared<std::string>()) {
  bytes_->reserve(capacity);
}

bool ByteStream::Append(const char* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    // Within the reserved room the string never reallocates, so a reader's pointer holds.
    if (ended_ || aborted_ || bytes_->size() + size > capacity_) return false;
    bytes_->append(data, size);
  }
  grown_.notify_all();
  return true;
}

void ByteStream::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  grown_.notify_all();
}

void ByteStream::Abort() {
  {
    std::lock_guard lock(mutex_);
    aborted_ = !ended_;  // a whole body stays whole: dropping its transfer afterwards changes nothing
  }
  grown_.notify_all();
}

ByteSource::View ByteStream::ViewLocked() const {
  // The caller must hold mutex_, so that size and flags belong together.
  return {reinterpret_cast<const std::uint8_t*>(bytes_->data()), bytes_->size(), ended_, aborted_};
}

ByteSource::View ByteStream::WaitBeyond(std::size_t have) {
  std::unique_lock lock(mutex_);
  // With `have` at 10, an eleventh byte, End or Abort lets the reader go; the condition is also
  // tested before sleeping.
  grown_.wait(lock, [&] { return bytes_->size() > have || ended_ || aborted_; });
  return ViewLocked();
}

ByteSource::View ByteStream::Now() const {
  std::lock_guard lock(mutex_);
  return ViewLocked();
}

std::shared_ptr<const std::string> ByteStream::Body() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace Pelmora::Platform::Desktop
