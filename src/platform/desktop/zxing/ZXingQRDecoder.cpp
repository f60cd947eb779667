/*
 * Sends camera frames to a worker and brings the text back. The frame hook posts one frame, the
 * worker decodes it and posts the outcome to the queue, and Delivered decides whether it still
 * counts. busy_ lets one frame through at a time, until its outcome is delivered.
 */
#include "platform/desktop/zxing/ZXingQRDecoder.h"

// Has to stand before the ZXing headers: it makes text() return a UTF-8 std::string.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <utility>

#include "platform/core/MainThreadQueue.h"

namespace Pelmora::Platform::Desktop {

ZXingQRDecoder::ZXingQRDecoder(std::shared_ptr<CameraSource> camera, Event<>& beforeFrame, MainThreadQueue& queue)
    : camera_(std::move(camera)), queue_(queue) {
  frames_ = beforeFrame.Subscribe([this] { OnBeforeFrame(); });
}

ZXingQRDecoder::~ZXingQRDecoder() {
  if (running_) camera_->Stop();
}

void ZXingQRDecoder::Start() {
  if (running_) return;
  // A frame sent under generation 1 is outdated after Stop (2) and a new Start (3), although the
  // decoder is running again.
  ++generation_;
  running_ = true;
  found_ = false;
  camera_->Start();
}

void ZXingQRDecoder::Stop() {
  if (!running_) return;
  ++generation_;
  running_ = false;
  camera_->Stop();
}

void ZXingQRDecoder::Reset() { found_ = false; }

void ZXingQRDecoder::OnBeforeFrame() {
  if (!running_ || found_ || busy_) return;
  auto frame = camera_->TakeFrame();
  if (!frame) return;
  busy_ = true;
  ++framesDecoded_;
  worker_.Post([frame = std::move(*frame), generation = generation_, self = std::weak_ptr(self_), &queue = queue_] {
    auto text = Decode(frame.format == PixelFormat::Grey ? frame : ToGrey(frame));
    queue.Post([self, generation, text = std::move(text)]() mutable {
      if (auto held = self.lock(); held && *held) (*held)->Delivered(generation, std::move(text));
    });
  });
}

void ZXingQRDecoder::Delivered(std::uint64_t generation, std::optional<std::string> text) {
  // Cleared ahead of the checks: a stale or empty outcome must free the worker too, or no further
  // frame would be taken.
  busy_ = false;
  if (generation != generation_ || !running_ || found_ || !text) return;
  // Set before the event, so that a listener calling Reset has the last word.
  found_ = true;
  OnScanFinished.Raise(*text);
}

std::optional<std::string> ZXingQRDecoder::Decode(const CameraFrame& grey) {
  if (grey.format != PixelFormat::Grey || grey.width <= 0 || grey.height <= 0 ||
      grey.pixels.size() < static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height))
    return std::nullopt;
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  const ZXing::ImageView view(grey.pixels.data(), grey.width, grey.height, ZXing::ImageFormat::Lum);
  const ZXing::Result result = ZXing::ReadBarcode(view, hints);
  if (!result.isValid()) return std::nullopt;
  return result.text();
}

}  // namespace Pelmora::Platform::Desktop
