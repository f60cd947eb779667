#include "platform/desktop/image/RowReducer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/desktop/image/DecodeSteps.h"

namespace Pelmora::Platform::Desktop {
namespace {

// Source span [begin, end) of output index i when n source pixels shrink to m (m <= n). The
// spans of i = 0..m-1 follow each other without gap or overlap.
std::pair<std::size_t, std::size_t> SourceSpan(std::size_t i, std::size_t n, std::size_t m) {
  const std::size_t begin = i * n / m;
  return {begin, std::max(begin + 1, (i + 1) * n / m)};
}

// n / d rounded down, for a result below 256. A double division gives exactly that for n below
// 2^53 and d below 2^32 (a quotient that is no whole number lies at least 1/d from the next,
// far more than the division's rounding) and is several times quicker than a 64-bit integer
// one, which was most of the cost of reducing: four of them a pixel.
std::uint8_t Quotient(std::uint64_t n, std::uint64_t d) {
  return static_cast<std::uint8_t>(static_cast<double>(n) / static_cast<double>(d));
}

}  // namespace

RowReducer::RowReducer(int sourceWidth, int sourceHeight, PixelSize size)
    : sh_(sourceHeight), out_(MakeTexture(size.width, size.height)) {
  columnEnds_.resize(size.width);
  std::size_t widest = 1, tallest = 1;
  for (std::size_t x = 0; x < columnEnds_.size(); ++x) {
    const auto [x0, x1] = SourceSpan(x, sourceWidth, size.width);
    columnEnds_[x] = x1;
    widest = std::max(widest, x1 - x0);
  }
  for (int y = 0; y < size.height; ++y) {
    const auto [y0, y1] = SourceSpan(y, sh_, size.height);
    tallest = std::max(tallest, y1 - y0);
  }
  // 32-bit sums are twice as quick and hold any picture the default limits let through.
  narrow_ = widest * tallest * 255 * 255 <= std::numeric_limits<std::uint32_t>::max();
  if (narrow_)
    narrowSums_.resize(std::size_t(size.width) * 4);
  else
    wideSums_.resize(std::size_t(size.width) * 4);
  rowEnd_ = SourceSpan(0, sh_, size.height).second;
}

void RowReducer::AddRow(const std::uint8_t* rgba) {
  if (narrow_)
    Add(rgba, narrowSums_.data());
  else
    Add(rgba, wideSums_.data());
  if (++row_ == rowEnd_) {
    if (narrow_)
      Emit(narrowSums_.data());
    else
      Emit(wideSums_.data());
  }
}

template <class Sum>
void RowReducer::Add(const std::uint8_t* rgba, Sum* sums) {
  std::size_t sx = 0;
  for (std::size_t x = 0; x < columnEnds_.size(); ++x, sums += 4) {
    Sum r = 0, g = 0, b = 0, a = 0;
    for (const std::size_t end = columnEnds_[x]; sx < end; ++sx) {
      const std::uint8_t* p = rgba + sx * 4;
      const Sum alpha = p[3];
      r += p[0] * alpha;
      g += p[1] * alpha;
      b += p[2] * alpha;
      a += alpha;
    }
    sums[0] += r;
    sums[1] += g;
    sums[2] += b;
    sums[3] += a;
  }
}

template <class Sum>
void RowReducer::Emit(Sum* sums) {
  const std::size_t tw = out_->width;
  const auto [y0, y1] = SourceSpan(outRow_, sh_, out_->height);
  std::size_t x0 = 0;
  for (std::size_t x = 0; x < tw; ++x, sums += 4) {
    const std::uint64_t count = (y1 - y0) * (columnEnds_[x] - x0);
    const std::uint64_t a = sums[3];
    std::uint8_t* q = &out_->rgba[(outRow_ * tw + x) * 4];
    if (a > 0)
      for (int c = 0; c < 3; ++c) q[c] = Quotient(sums[c] + a / 2, a);
    q[3] = Quotient(a + count / 2, count);
    sums[0] = sums[1] = sums[2] = sums[3] = 0;
    x0 = columnEnds_[x];
  }
  if (++outRow_ < static_cast<std::size_t>(out_->height)) rowEnd_ = SourceSpan(outRow_, sh_, out_->height).second;
}

std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size) {
  RowReducer reducer(source.width, source.height, size);
  for (int y = 0; y < source.height; ++y) reducer.AddRow(&source.rgba[std::size_t(y) * source.width * 4]);
  return reducer.Result();
}

}  // namespace Pelmora::Platform::Desktop
