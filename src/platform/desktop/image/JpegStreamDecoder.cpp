#include "platform/desktop/image/JpegStreamDecoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/image/DecodeSteps.h"

namespace Pelmora::Platform::Desktop {
namespace {

// At least this much more is waited for before the decoder goes on, so a fast line does not wake
// it for every packet.
constexpr std::size_t kFeedBytes = 64u << 10;

struct Source {
  jpeg_source_mgr manager{};
  ByteSource* bytes = nullptr;
  std::size_t consumed = 0;  // bytes handed to the decoder so far
  bool aborted = false;
};

struct Errors {
  jpeg_error_mgr manager{};
  std::jmp_buf exit;
  std::string text;
};

constexpr JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  auto& source = *reinterpret_cast<Source*>(info->src);
  ByteSource::View view = source.bytes->WaitBeyond(source.consumed + kFeedBytes - 1);
  if (view.size <= source.consumed && !view.ended && !view.aborted) view = source.bytes->WaitBeyond(source.consumed);
  if (view.aborted) {
    source.aborted = true;
    ERREXIT(info, JERR_INPUT_EOF);
  }
  if (view.size <= source.consumed) {
    // Ended early: the rest decodes as libjpeg decodes a damaged file, with a warning.
    WARNMS(info, JWRN_JPEG_EOF);
    source.manager.next_input_byte = kEndOfImage;
    source.manager.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
  }
  source.manager.next_input_byte = view.data + source.consumed;
  source.manager.bytes_in_buffer = view.size - source.consumed;
  source.consumed = view.size;
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  auto& manager = *info->src;
  while (count > static_cast<long>(manager.bytes_in_buffer)) {
    count -= static_cast<long>(manager.bytes_in_buffer);
    manager.bytes_in_buffer = 0;
    FillInput(info);
  }
  manager.next_input_byte += count;
  manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void ExitWithText(j_common_ptr info) {
  auto& errors = *reinterpret_cast<Errors*>(info->err);
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  errors.text = text;
  std::longjmp(errors.exit, 1);
}

// Warnings (damaged data) leave a usable picture, as they do for the whole-file decoder.
void Quiet(j_common_ptr, int) {}

// The scale DecodeTexture picks: the largest of 1/1, 1/2, 1/4 and 1/8 that fits, else 1/8.
unsigned ScaleDenominator(int width, int height, int maxSide) {
  for (unsigned denominator = 1; denominator < 8; denominator *= 2) {
    const auto side = [&](int n) {
      return static_cast<int>((static_cast<long long>(n) + denominator - 1) / denominator);
    };
    if (maxSide <= 0 || std::max(side(width), side(height)) <= maxSide) return denominator;
  }
  return 8;
}

// One decode's state, outside the frame that calls setjmp: what changes after it must not be a
// local of that frame, or its value after the jump is not defined.
struct Decode {
  jpeg_decompress_struct info{};
  Errors errors;
  Source source;
  std::shared_ptr<Texture> texture;
  std::optional<std::string> refused;  // the picture is over the limits: not read further
};

// False when libjpeg stopped with an error (errors.text says which).
bool Run(Decode& d, const TextureDecodeOptions& options) {
  if (setjmp(d.errors.exit)) return false;
  jpeg_read_header(&d.info, TRUE);
  if (auto check = CheckPixelCount("JPEG", d.info.image_width, d.info.image_height, options); !check) {
    d.refused = std::move(check).error();
    return true;
  }
  d.info.scale_num = 1;
  d.info.scale_denom =
      ScaleDenominator(static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height), options.maxSide);
  d.info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d.info);
  d.texture = MakeTexture(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  const std::size_t stride = std::size_t(d.info.output_width) * 4;
  std::uint8_t* pixels = d.texture->rgba.data();
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW rows[4];
    for (JDIMENSION i = 0; i < 4; ++i)
      rows[i] = pixels + std::min<std::size_t>(d.info.output_scanline + i, d.info.output_height - 1) * stride;
    jpeg_read_scanlines(&d.info, rows, 4);
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

TextureDecodeResult DecodeJpegStreamInProcess(ByteSource& bytes, const TextureDecodeOptions& options) {
  auto d = std::make_unique<Decode>();
  d->source.bytes = &bytes;
  d->info.err = jpeg_std_error(&d->errors.manager);
  d->errors.manager.error_exit = ExitWithText;
  d->errors.manager.emit_message = Quiet;
  jpeg_create_decompress(&d->info);
  d->source.manager.init_source = InitSource;
  d->source.manager.fill_input_buffer = FillInput;
  d->source.manager.skip_input_data = SkipInput;
  d->source.manager.resync_to_restart = jpeg_resync_to_restart;
  d->source.manager.term_source = TermSource;
  d->info.src = &d->source.manager;
  const bool read = Run(*d, options);
  jpeg_destroy_decompress(&d->info);
  if (!read) {
    if (d->source.aborted) return DecodeFailure("The picture's transfer ended before it was whole.");
    return DecodeFailure("Could not decode JPEG picture: " + d->errors.text);
  }
  if (d->refused) return DecodeFailure(std::move(*d->refused));
  return FinishDecode(std::move(d->texture), options);
}

}  // namespace Pelmora::Platform::Desktop
