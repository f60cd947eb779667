#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/desktop/image/TextureDecoder.h"

namespace Pelmora::Platform::Desktop {

// Box filter fed one source row at a time, so a large picture never needs to exist whole:
// every output pixel averages the source pixels it covers. Colours are weighted by alpha so
// that transparent pixels do not bleed their (invisible) colour into the edges.
class RowReducer {
 public:
  RowReducer(int sourceWidth, int sourceHeight, PixelSize size);

  // The next source row, sourceWidth RGBA pixels.
  void AddRow(const std::uint8_t* rgba);

  // The reduced picture, once every source row has been added.
  std::shared_ptr<Texture> Result() { return std::move(out_); }

 private:
  template <class Sum>
  void Add(const std::uint8_t* rgba, Sum* sums);
  template <class Sum>
  void Emit(Sum* sums);

  std::size_t sh_;
  std::shared_ptr<Texture> out_;
  std::vector<std::size_t> columnEnds_;
  bool narrow_ = true;
  std::vector<std::uint32_t> narrowSums_;
  std::vector<std::uint64_t> wideSums_;
  std::size_t row_ = 0, rowEnd_ = 0, outRow_ = 0;
};

// A whole picture through the filter.
std::shared_ptr<Texture> Reduce(const Texture& source, PixelSize size);

}  // namespace Pelmora::Platform::Desktop
