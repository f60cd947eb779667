#include "platform/desktop/image/RowReducer.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "platform/desktop/image/DecodeSteps.h"

namespace Pelmora::Platform::Desktop {
namespace {

// Where source span i begins when n source pixels shrink to m (m <= n): span i is
// [Bound(i), Bound(i + 1)), never empty, the spans without gap or overlap.
std::size_t Bound(std::size_t i, std::size_t n, std::size_t m) { return i * n / m; }

// n / d for n < 256 d is (n * R(d)) >> 55 with R(d) = ceil(2^55 / d): writing
// R(d) d = 2^55 + e with e < d, the product is off n / d by n e / (d 2^55) < 256 d / 2^55,
// below the 1 / d that a quotient which is no whole number stands from the next one as long
// as 256 d^2 <= 2^55, and n R(d) stays below 2^64. Every mean here has n < 256 d.
constexpr int kShift = 55;
constexpr std::uint64_t kLargestExactDivisor = 11'863'283;  // floor(sqrt(2^55 / 256))
// Divisors up to this get a precomputed reciprocal; colour sums of boxes of up to 257 pixels.
constexpr std::uint64_t kLargestTabledDivisor = 65'535;

static_assert(kLargestTabledDivisor <= kLargestExactDivisor);

std::uint64_t Reciprocal(std::uint64_t d) { return ((std::uint64_t{1} << kShift) + d - 1) / d; }

}  // namespace

RowReducer::RowReducer(int sourceWidth, int sourceHeight, PixelSize size, int channels)
    : sw_(sourceWidth), sh_(sourceHeight), channels_(channels), out_(MakeTexture(size.width, size.height)) {
  const std::size_t tw = size.width, th = size.height;
  columnBounds_.resize(tw + 1);
  for (std::size_t x = 0; x <= tw; ++x) columnBounds_[x] = Bound(x, sw_, tw);
  const std::size_t widest = (sw_ + tw - 1) / tw, tallest = (sh_ + th - 1) / th;
  // A weighted colour adds up to 255 * 255 a pixel, a plain one 255.
  const std::uint64_t most = channels_ == 4 ? 255 * 255 : 255;
  rowsBeforeOverflow_ = std::numeric_limits<std::uint32_t>::max() / most;
  if (widest * tallest * most <= std::numeric_limits<std::uint32_t>::max())
    span_ = widest <= 2 ? 2 : widest <= 4 ? 4 : 0;
  // Room for a box of the full span at the last column: those sums stay zero.
  columns_.resize((sw_ + 4) * channels_);
  const std::uint64_t largest = std::min<std::uint64_t>(widest * tallest * 255, kLargestTabledDivisor);
  reciprocals_.resize(largest + 1);
  for (std::uint64_t d = 1; d <= largest; ++d) reciprocals_[d] = Reciprocal(d);
  bandEnd_ = Bound(1, sh_, th);
}

void RowReducer::AddRow(const std::uint8_t* pixels) {
  if (rowsInColumns_ == rowsBeforeOverflow_) Spill();
  std::uint32_t* sums = columns_.data();
  const std::size_t n = sw_ * channels_;
  // Plain loops over every byte (or pixel) of the row, which the compiler vectorises; the first
  // row of a band stores, so the sums are never cleared.
  const bool first = rowsInColumns_ == 0;
  if (channels_ == 3) {
    if (first)
      for (std::size_t i = 0; i < n; ++i) sums[i] = pixels[i];
    else
      for (std::size_t i = 0; i < n; ++i) sums[i] += pixels[i];
  } else {
    if (first)
      for (std::size_t i = 0; i < n; i += 4) {
        const std::uint32_t a = pixels[i + 3];
        sums[i] = pixels[i] * a;
        sums[i + 1] = pixels[i + 1] * a;
        sums[i + 2] = pixels[i + 2] * a;
        sums[i + 3] = a;
      }
    else
      for (std::size_t i = 0; i < n; i += 4) {
        const std::uint32_t a = pixels[i + 3];
        sums[i] += pixels[i] * a;
        sums[i + 1] += pixels[i + 1] * a;
        sums[i + 2] += pixels[i + 2] * a;
        sums[i + 3] += a;
      }
  }
  ++rowsInColumns_;
  if (++row_ == bandEnd_) EmitRow();
}

// Only for a band taller than the 32-bit sums hold: tens of thousands of rows into one.
void RowReducer::Spill() {
  spilled_.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) spilled_[i] += columns_[i];
  rowsInColumns_ = 0;
  span_ = 0;
}

void RowReducer::EmitRow() {
  if (channels_ == 3)
    span_ == 2 ? Emit<3, 2>() : span_ == 4 ? Emit<3, 4>() : Emit<3, 0>();
  else
    span_ == 2 ? Emit<4, 2>() : span_ == 4 ? Emit<4, 4>() : Emit<4, 0>();
  if (!spilled_.empty()) spilled_.clear();
  rowsInColumns_ = 0;
  bandBegin_ = bandEnd_;
  if (++outRow_ < static_cast<std::size_t>(out_->height)) bandEnd_ = Bound(outRow_ + 1, sh_, out_->height);
}

// One output row from the column sums. Span 2 or 4: every box is at most that wide and its
// sums fit 32 bits, so each box reads exactly Span columns, those past its end masked off,
// without a branch. Span 0: any box, 64-bit sums, with what was spilled.
template <std::size_t Channels, std::size_t Span>
void RowReducer::Emit() {
  using Sum = std::conditional_t<Span == 0, std::uint64_t, std::uint32_t>;
  const std::uint32_t* columns = columns_.data();
  const std::uint64_t* spilled = spilled_.empty() ? nullptr : spilled_.data();
  const std::uint64_t* reciprocals = reciprocals_.data();
  const std::size_t tabled = reciprocals_.size();
  // n / d, rounded down, for n < 256 d.
  auto divide = [&](std::uint64_t n, std::uint64_t d) {
    return static_cast<std::uint8_t>(d < tabled ? (n * reciprocals[d]) >> kShift : n / d);
  };
  const std::size_t tw = out_->width, rows = bandEnd_ - bandBegin_;
  std::uint8_t* q = &out_->rgba[outRow_ * tw * 4];
  for (std::size_t x = 0; x < tw; ++x, q += 4) {
    const std::size_t x0 = columnBounds_[x], width = columnBounds_[x + 1] - x0;
    const std::uint32_t* p = columns + x0 * Channels;
    Sum s[Channels] = {};
    if constexpr (Span > 0) {
      for (std::size_t k = 0; k < Span; ++k) {
        const std::uint32_t keep = k < width ? ~0u : 0u;
        for (std::size_t c = 0; c < Channels; ++c) s[c] += p[k * Channels + c] & keep;
      }
    } else {
      for (std::size_t i = 0; i < width * Channels; i += Channels)
        for (std::size_t c = 0; c < Channels; ++c) s[c] += p[i + c] + (spilled ? spilled[x0 * Channels + i + c] : 0);
    }
    const std::uint64_t count = rows * width;
    if constexpr (Channels == 3) {
      for (std::size_t c = 0; c < 3; ++c) q[c] = divide(s[c] + count / 2, count);
      q[3] = 255;
    } else {
      const std::uint64_t a = s[3];
      for (std::size_t c = 0; c < 3; ++c) q[c] = a > 0 ? divide(s[c] + a / 2, a) : 0;  // the texture is not zeroed
      q[3] = divide(a + count / 2, count);
    }
  }
}

std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size) {
  RowReducer reducer(source.width, source.height, size);
  for (int y = 0; y < source.height; ++y) reducer.AddRow(&source.rgba[std::size_t(y) * source.width * 4]);
  return reducer.Result();
}

}  // namespace Pelmora::Platform::Desktop
