/*
 * Holds pixel bytes either in its own vector or as a pointer into memory that keeper_ keeps alive;
 * a non-null lent_ decides which one counts. Copies share read-only lent bytes, and Own turns them
 * into a vector on the first writable access, while writable ones are duplicated at the copy.
 */
#include "platform/services/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Pelmora::Platform {

PixelBuffer::PixelBuffer(const PixelBuffer& other) { *this = other; }

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this == &other) return *this;
  // Read-only lent bytes are shared; writable ones would let two owners write each other's.
  if (other.lent_ && !other.writable_) {
    own_.clear();
    lent_ = other.lent_;
    lentSize_ = other.lentSize_;
    writable_ = false;
    unfilled_ = false;
    keeper_ = other.keeper_;
  } else {
    std::vector<std::uint8_t> copy(other.begin(), other.end());
    *this = PixelBuffer(std::move(copy));
  }
  return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept { swap(other); }

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  // The detour leaves the source empty and frees the old bytes here on return. It also makes a
  // self-move keep its bytes: they go out to the temporary and come back.
  PixelBuffer taken;
  taken.swap(other);
  swap(taken);
  return *this;
}

PixelBuffer PixelBuffer::Lent(std::uint8_t* data, std::size_t size, std::shared_ptr<const void> keeper, bool writable) {
  PixelBuffer buffer;
  buffer.lent_ = data;
  buffer.lentSize_ = size;
  buffer.writable_ = writable;
  buffer.keeper_ = std::move(keeper);
  return buffer;
}

PixelBuffer PixelBuffer::Unfilled(std::size_t size) {
  std::shared_ptr<std::uint8_t[]> block(new std::uint8_t[size]);  // no initializer: not zeroed
  // The block is its own keeper, so this takes the lent path; unfilled_ then makes IsLent answer
  // false.
  PixelBuffer buffer = Lent(block.get(), size, block, true);
  buffer.unfilled_ = true;
  return buffer;
}

std::uint8_t* PixelBuffer::data() {
  // Even a read through a non-const buffer copies here and changes the address, so pointers taken
  // earlier may no longer be valid.
  if (lent_ && !writable_) Own();
  return lent_ ? lent_ : own_.data();
}

void PixelBuffer::resize(std::size_t size) {
  // Lent memory cannot grow in place, so even writable bytes move into the vector first.
  if (lent_) Own();
  own_.resize(size);
}

void PixelBuffer::assign(std::size_t size, std::uint8_t value) {
  if (lent_) Own();
  own_.assign(size, value);
}

void PixelBuffer::swap(PixelBuffer& other) noexcept {
  own_.swap(other.own_);
  std::swap(lent_, other.lent_);
  std::swap(lentSize_, other.lentSize_);
  std::swap(writable_, other.writable_);
  std::swap(unfilled_, other.unfilled_);
  keeper_.swap(other.keeper_);
}

void PixelBuffer::Own() {
  // Copied before keeper_ is let go, which may free the memory being read.
  std::vector<std::uint8_t> copy(lent_, lent_ + lentSize_);
  lent_ = nullptr;
  lentSize_ = 0;
  writable_ = false;
  unfilled_ = false;
  keeper_.reset();
  own_ = std::move(copy);
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
  return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace Pelmora::Platform
