#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/desktop/image/TextureDecoder.h"

namespace Pelmora::Platform::Desktop {

// Box filter fed one source row at a time, so a large picture never needs to exist whole:
// every output pixel averages the source pixels it covers, each mean rounded half up. Colours
// are weighted by alpha so that transparent pixels do not bleed their (invisible) colour into
// the edges. Rows are RGBA, or RGB for a picture known to be opaque, which skips the weighting
// (the result is the same as for its RGBA form, alpha 255).
//
// Each row is added to per-column sums (a plain, vectorised loop); only when the rows of an
// output row are in are the columns summed into boxes, and the means taken by multiplying with
// exact reciprocals rather than dividing.
class RowReducer {
 public:
  // `channels`: 4 for RGBA rows, 3 for RGB rows of an opaque picture.
  RowReducer(int sourceWidth, int sourceHeight, PixelSize size, int channels = 4);

  // The next source row: sourceWidth pixels of `channels` bytes.
  void AddRow(const std::uint8_t* pixels);

  // The reduced picture, once every source row has been added.
  std::shared_ptr<Texture> Result() { return std::move(out_); }

 private:
  void Spill();
  void EmitRow();
  template <std::size_t Channels, std::size_t Span>
  void Emit();

  std::size_t sw_, sh_, channels_;
  std::shared_ptr<Texture> out_;
  std::vector<std::size_t> columnBounds_;  // output column x covers [bounds[x], bounds[x + 1])
  std::vector<std::uint32_t> columns_;     // per source column and channel: the band's rows so far
  std::vector<std::uint64_t> spilled_;     // what columns_ held before it could overflow
  std::vector<std::uint64_t> reciprocals_;
  std::size_t span_ = 0;  // 2 or 4 when no box is wider and its sums fit 32 bits, else 0
  std::size_t rowsInColumns_ = 0, rowsBeforeOverflow_ = 0;
  std::size_t row_ = 0, bandBegin_ = 0, bandEnd_ = 0, outRow_ = 0;
};

// A whole RGBA picture through the filter.
std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size);

}  // namespace Pelmora::Platform::Desktop
