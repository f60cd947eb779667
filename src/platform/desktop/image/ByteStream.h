#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Pelmora::Platform::Desktop {

// Bytes that may still be arriving, as a decoder reads them: it asks for more than it has and
// waits until they come, the body ends or it is given up on. The bytes it was shown stay where
// they are for as long as the source lives.
class ByteSource {
 public:
  struct View {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;  // bytes at data that have arrived
    bool ended = false;    // no more will come: size is the whole body
    bool aborted = false;  // the body will never be whole (the transfer failed or was dropped)
  };
  virtual ~ByteSource() = default;
  // Waits until more than `have` bytes are there, or the body ended or was given up on.
  virtual View WaitBeyond(std::size_t have) = 0;
};

// One body as it arrives, written by the network thread and read by a decoder on another. Its
// room is fixed when it is made (the announced length), so what a reader was shown never moves;
// a body that outgrows it is refused.
class ByteStream final : public ByteSource {
 public:
  explicit ByteStream(std::size_t capacity);

  // False, and nothing kept, when the bytes would outgrow the room.
  bool Append(const char* data, std::size_t size);
  void End();
  // Gives up on a body that has not ended.
  void Abort();

  View WaitBeyond(std::size_t have) override;
  View Now() const;
  std::size_t Capacity() const { return capacity_; }
  // The whole body, once it ended; shared, so the cache's writer can keep it without a copy.
  std::shared_ptr<const std::string> Body() const;

 private:
  View ViewLocked() const;

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable grown_;
  std::shared_ptr<std::string> bytes_;
  bool ended_ = false;
  bool aborted_ = false;
};

}  // namespace Pelmora::Platform::Desktop
