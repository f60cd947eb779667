#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Pelmora::Platform {

// The bytes of a texture's pixels: held here, or lent by memory that lives elsewhere (a
// picture decoded in another process and mapped into this one, which is not copied). It reads
// as a vector of bytes. Lent memory that may not be written is copied into a buffer of its own
// the first time it is asked for in a form that can write (non-const data(), operator[],
// resize), so a writer never reaches memory it was only lent.
class PixelBuffer {
 public:
  using value_type = std::uint8_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  PixelBuffer() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): pixels made as a vector are handed over as they are.
  PixelBuffer(std::vector<std::uint8_t> bytes) : own_(std::move(bytes)) {}
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  ~PixelBuffer() = default;

  // `size` bytes at `data`, which stay valid for as long as `keeper` does.
  static PixelBuffer Lent(std::uint8_t* data, std::size_t size, std::shared_ptr<const void> keeper, bool writable);
  // `size` bytes of its own, left as the allocator gives them: for a decoder that writes every
  // one, which need not pay for zeroing a picture's worth of pages first.
  static PixelBuffer Unfilled(std::size_t size);

  const std::uint8_t* data() const { return lent_ ? lent_ : own_.data(); }
  std::uint8_t* data();
  std::size_t size() const { return lent_ ? lentSize_ : own_.size(); }
  bool empty() const { return size() == 0; }
  const std::uint8_t& operator[](std::size_t i) const { return data()[i]; }
  std::uint8_t& operator[](std::size_t i) { return data()[i]; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  iterator begin() { return data(); }
  iterator end() { return data() + size(); }

  void resize(std::size_t size);
  void assign(std::size_t size, std::uint8_t value);
  void swap(PixelBuffer& other) noexcept;

  // Whether the bytes are lent, and what keeps them.
  bool IsLent() const { return lent_ != nullptr && !unfilled_; }
  const std::shared_ptr<const void>& Keeper() const { return keeper_; }

  // A copy, as a vector's copy was.
  // NOLINTNEXTLINE(google-explicit-constructor)
  operator std::vector<std::uint8_t>() const { return {begin(), end()}; }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

 private:
  void Own();

  std::vector<std::uint8_t> own_;
  std::uint8_t* lent_ = nullptr;
  std::size_t lentSize_ = 0;
  bool writable_ = false;
  bool unfilled_ = false;  // the lent bytes are this buffer's own (Unfilled)
  std::shared_ptr<const void> keeper_;
};

}  // namespace Pelmora::Platform
