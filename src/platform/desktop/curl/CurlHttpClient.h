#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/desktop/curl/HttpCache.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/services/Http.h"

namespace Pelmora::Platform {
class MainThreadQueue;
}

namespace Pelmora::Platform::Desktop {

struct CurlHttpOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  // A transfer that receives nothing for this long is given up on; one that keeps moving may
  // take as long as it needs (a large picture on a slow line). Whole seconds, at least one.
  std::chrono::seconds stallTimeout{30};
  // A larger body (as announced, or as it arrives) fails the request as a network error.
  std::size_t maxBodyBytes = 64u << 20;
  // Side and pixel-count limits for texture requests.
  TextureDecodeOptions texture{};
  std::string userAgent = "Pelmora desktop host";
  // A disk cache of successful answers that revalidates with the server and answers when the
  // server cannot be reached; none keeps nothing.
  std::optional<HttpCacheOptions> cache = std::nullopt;
  // A text answer at least this long (a shop's whole variations list) is lent to the cache until
  // it is on disk before it is handed on, rather than copied for the cache's writer, so it is
  // never held twice; the network thread waits for that write.
  std::size_t longTextBytes = 8u << 20;
  // Turns a texture request's body into its texture; runs on the client's decoding thread.
  // Replaceable so that a test can see where and when it runs.
  // A picture the cache kept comes with its entry's file, for the sandbox's helper to read it there.
  std::function<TextureDecodeResult(const PictureBytes&, const TextureDecodeOptions&)> decodeTexture =
      [](const PictureBytes& bytes, const TextureDecodeOptions& options) { return DecodeTexture(bytes, options); };
  // Decodes a JPEG texture request's body while it arrives, on a thread of that transfer's own,
  // for a request that allows a preview and whose body's length is announced. None: such bodies
  // are decoded whole once they are there, as every other.
  std::function<TextureDecodeResult(ByteStream&, const TextureDecodeOptions&)> decodeTextureStream =
      [](ByteStream& bytes, const TextureDecodeOptions& options) { return DecodeJpegStream(bytes, options); };
  // Makes the preview of a large JPEG from the part of it that has arrived, once a quarter has,
  // when the rest is still that far away at the rate it comes: a body that is all there at once
  // (loopback, the cache, offline) gains nothing from one. Runs on the client's preview thread.
  // None: no previews, every texture request waits for its texture.
  std::function<TextureDecodeResult(std::span<const std::uint8_t>, const TextureDecodeOptions&)> decodePreview =
      [](std::span<const std::uint8_t> bytes, const TextureDecodeOptions& options) {
        return DecodeJpegPreview(bytes, options);
      };
  std::chrono::milliseconds previewLead{40};
};

// The host's network layer on libcurl. One worker thread drives every transfer through a multi
// handle and converts text to UTF-8; a second one decodes texture requests, so a large picture
// holds up no other transfer. A JPEG for a request that allows a preview is decoded while it
// arrives, on a thread of its own, and a third thread makes its preview from the part that came
// when the line is slow. The main thread only receives finished responses, posted to `queue`
// (the engine's), which must outlive the client.
// TLS peers are always verified. Request header values are never logged nor put in an error
// text: the authorization header carries the shop's password.
//
// Response fields: networkError when there was no usable response (refused, unreachable, timed
// out, body over the limit, and for a texture request a body that is no decodable picture within
// the limits); httpError for status 400 and above, with `error` in the form "HTTP/1.1 404 Not
// Found"; otherwise `error` is curl's text, such as "Couldn't connect to server". tooLarge for a
// body or a picture over its limit, unreadable for a texture request's body that is no picture.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(MainThreadQueue& queue, CurlHttpOptions options = {});
  // Aborts whatever is in flight (no completion is delivered) and joins the worker.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::unique_ptr<HttpTransfer> Start(const HttpRequestData& request, Finished finished) override;
  // Returns once every answer the cache was given to keep is on disk.
  void FlushCache();

 private:
  class Worker;
  class Transfer;
  std::shared_ptr<Worker> worker_;
};

}  // namespace Pelmora::Platform::Desktop
