/*
 * Passes QR codes read by the page to the app. Start and Stop switch the page's reading on and
 * off, and Read queues a code for the decoder in current_, the one constructed last.
 */
#include "platform/web/WebQRDecoder.h"

#include <emscripten/emscripten.h>

#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {

WebQRDecoder::WebQRDecoder(MainThreadQueue& queue) : queue_(queue) { current_ = this; }

WebQRDecoder::~WebQRDecoder() {
  Stop();
  if (current_ == this) current_ = nullptr;
}

void WebQRDecoder::Start() {
  if (running_) return;
  running_ = true;
  found_ = false;
  pelmora_browser_qr(1);
}

void WebQRDecoder::Stop() {
  if (!running_) return;
  running_ = false;
  pelmora_browser_qr(0);
}

void WebQRDecoder::Read(const std::string& text) {
  WebQRDecoder* decoder = current_;
  if (!decoder || !decoder->running_ || decoder->found_) return;
  // Set at reading, not at delivery, so later frames showing the code queue nothing more until
  // Reset or a restart.
  decoder->found_ = true;
  decoder->queue_.Post([text] {
    // Stopped since, or gone with its screen: the code is dropped.
    if (current_ && current_->running_) current_->OnScanFinished.Raise(text);
  });
}

}  // namespace Pelmora::Platform::Web

extern "C" EMSCRIPTEN_KEEPALIVE void pelmora_web_qr(const char* text) {
  Pelmora::Platform::Web::WebQRDecoder::Read(text);
}
