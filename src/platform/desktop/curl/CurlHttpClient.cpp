#include "platform/desktop/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/JobThread.h"
#include "platform/desktop/curl/HttpAnswerText.h"
#include "platform/desktop/image/DecodeSteps.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

std::string BodyLimitText(std::size_t limit) {
  return "Response body exceeds the limit of " + std::to_string(limit) + " bytes.";
}

// What the caller's side keeps of a transfer; it lives and dies on the main thread only, so
// `finished` (and whatever it captured) is never called or destroyed on the worker.
struct Delivery {
  HttpClient::Finished finished;
};

// One body decoded while it arrives, and perhaps a preview of its first part beside it. Whichever
// ends first, the caller sees the preview (when it was made before the texture) and then the
// texture or its error, never a preview after the texture; a transfer that fails ends it too.
struct PreviewRace {
  enum class Preview { None, Pending, Shown, Failed };

  std::weak_ptr<Delivery> delivery;
  HttpResponse response;  // status and headers, the base of every delivery; set before it is shared

  std::mutex mutex;
  Preview preview = Preview::None;
  bool ended = false;
  std::optional<HttpResponse> failedFull;  // a texture that failed while the preview was pending
};

// The kept picture of a transfer that asks the server whether it is still current, decoded while
// the server answers. Used when the answer is "not modified" or the kept picture stands in for a
// server that cannot be reached; dropped for a fresh one.
struct EarlyDecode {
  std::unique_ptr<const StoredBody> body;  // the kept body where it lies, never copied
  std::mutex mutex;
  std::optional<TextureDecodeResult> decoded;
  std::optional<HttpResponse> waiting;  // the answer that goes out with the picture once it is decoded
  bool dropped = false;
};

// One transfer as the worker sees it: made on the main thread, then used by the worker alone.
struct Job {
  std::uint64_t id = 0;
  HttpRequestData request;
  std::weak_ptr<Delivery> delivery;
  std::size_t maxBody = 0;

  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  std::string body;
  HeaderList headers;
  std::string statusLine;
  bool tooLarge = false;
  std::optional<StoredAnswer> cached;  // what the cache held when the transfer began
  bool fresh = false;                  // a new answer for the cache to keep
  std::size_t announced = 0;           // the body's length as its header gave it

  // A body decoded while it arrives: its bytes are in `stream`, not in `body`.
  void* worker = nullptr;
  bool streamDecided = false;
  std::shared_ptr<ByteStream> stream;
  std::shared_ptr<PreviewRace> race;
  std::chrono::steady_clock::time_point firstByte;
  bool previewDecided = false;
  std::shared_ptr<EarlyDecode> early;
  bool useEarly = false;  // the kept picture is the answer: the early decode's is the texture

  ~Job() {
    // Dropped: its decoder stops waiting. An early decode goes on: once the job ends, it may be
    // the answer; one the caller dropped finds its delivery gone.
    if (stream) stream->Abort();
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }
};

std::size_t AppendBody(Job& job, const char* data, std::size_t n) {
  if (job.body.size() + n > job.maxBody) {
    job.tooLarge = true;
    return 0;  // makes curl end the transfer with a write error
  }
  job.body.append(data, n);
  return n;
}

// Room for the whole body at once, so a large picture is not copied over and over as it grows.
// Only a hint: an encoded body grows past it, and a length over the limit reserves nothing.
void ReserveAnnounced(Job& job, const std::pair<std::string, std::string>& header) {
  if (!EqualsIgnoreCase(header.first, "content-length")) return;
  std::size_t length = 0;
  const auto [end, ec] = std::from_chars(header.second.data(), header.second.data() + header.second.size(), length);
  if (ec == std::errc() && end == header.second.data() + header.second.size() && length <= job.maxBody) {
    job.body.reserve(length);
    job.announced = length;
  }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& job = *static_cast<Job*>(user);
  const std::size_t n = size * count;
  ReadHeaderLine(std::string_view(data, n), job.statusLine, job.headers);
  if (!job.headers.empty()) ReserveAnnounced(job, job.headers.back());
  return n;
}

// Hands a response to the main thread, where it reaches the caller unless the transfer was
// aborted meanwhile. A preview is delivered with `ends` false: the transfer goes on.
void Deliver(MainThreadQueue& queue, std::weak_ptr<Delivery> delivery, HttpResponse response, bool ends = true) {
  queue.Post([delivery = std::move(delivery), response = std::move(response), ends]() mutable {
    auto alive = delivery.lock();
    if (!alive || !alive->finished) return;
    // Moved (or copied) out first: the callback may well destroy the transfer that holds it.
    auto finished = ends ? std::move(alive->finished) : alive->finished;
    if (ends) alive->finished = nullptr;
    finished(std::move(response));
  });
}

std::span<const std::uint8_t> AsBytes(const std::string& body) {
  return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

// The response with its decoded picture, or failed with the decoder's error.
HttpResponse WithPicture(HttpResponse response, TextureDecodeResult decoded) {
  if (decoded) {
    response.texture = std::move(*decoded);
  } else {
    // A body that is no usable picture is a failed download for the caller; it is not an
    // HTTP error (the server said 200), so it counts as a network error.
    response.networkError = true;
    response.unreadable = true;
    response.error = std::move(decoded).error();
    response.tooLarge = IsOverPixelLimit(response.error);
  }
  return response;
}

}  // namespace

class CurlHttpClient::Worker {
 public:
  Worker(MainThreadQueue& queue, CurlHttpOptions options) : queue_(queue), options_(std::move(options)) {
    if (options_.cache) cache_.emplace(*options_.cache);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();  // its transfers dropped, so every stream's decoder ends
    for (auto& decoder : streams_) decoder.thread.join();
    incoming_.clear();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
  }

  std::uint64_t Add(const HttpRequestData& request, std::weak_ptr<Delivery> delivery) {
    auto job = std::make_unique<Job>();
    job->request = request;
    job->delivery = std::move(delivery);
    job->maxBody = options_.maxBodyBytes;
    const std::uint64_t id = job->id = ++lastId_;
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(job));
    }
    curl_multi_wakeup(multi_);
    return id;
  }

  void FlushCache() {
    if (cache_) cache_->Flush();  // safe on any thread: it only waits for the cache's writer
  }

  void Cancel(std::uint64_t id) {
    {
      std::lock_guard lock(mutex_);
      cancels_.push_back(id);
    }
    curl_multi_wakeup(multi_);
  }

 private:
  void Run() {
    std::unordered_map<std::uint64_t, std::unique_ptr<Job>> active;
    for (;;) {
      std::vector<std::unique_ptr<Job>> added;
      std::vector<std::uint64_t> cancelled;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        added.swap(incoming_);
        cancelled.swap(cancels_);
      }
      for (const std::uint64_t id : cancelled) {
        std::erase_if(added, [id](const auto& job) { return job->id == id; });
        if (auto it = active.find(id); it != active.end()) {
          curl_multi_remove_handle(multi_, it->second->easy);
          active.erase(it);
        }
      }
      for (auto& job : added) {
        if (auto configured = Configure(*job); !configured) {
          HttpResponse response;
          response.networkError = true;
          response.error = std::move(configured).error();
          Post(*job, std::move(response));
          continue;
        }
        curl_multi_add_handle(multi_, job->easy);
        active.emplace(job->id, std::move(job));
      }

      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message does not survive removing its handle: take what it says first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        char* priv = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &priv);
        const std::uint64_t id = reinterpret_cast<Job*>(priv)->id;
        curl_multi_remove_handle(multi_, easy);
        auto job = std::move(active.at(id));
        active.erase(id);
        Complete(*job, result);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, job] : active) curl_multi_remove_handle(multi_, job->easy);
  }

  // Sets the transfer up, or says why it cannot even start.
  Result<void> Configure(Job& job) {
    job.easy = curl_easy_init();
    if (!job.easy) return Unexpected("Could not set up the transfer.");
    if (cache_ && (job.cached = cache_->Open("GET", job.request.url))) {
      for (auto& header : HttpCache::ConditionalHeaders(job.cached->head))
        job.request.headers.push_back(std::move(header));
      DecodeEarly(job);
    }
    for (const auto& [name, value] : job.request.headers) {
      // A line break would smuggle in a header of its own. The value stays out of the text.
      const auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
      if (name.empty() || name.find(':') != std::string::npos || breaks(name) || breaks(value))
        return Unexpected("A request header has an invalid name or a line break in its value.");
      // "Name;" is curl's way to send a header with an empty value; "Name:" would remove it.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      curl_slist* extended = curl_slist_append(job.headerList, line.c_str());
      if (!extended) return Unexpected("Could not set up the transfer.");
      job.headerList = extended;
    }
    CURL* e = job.easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, static_cast<void*>(&job));
    curl_easy_setopt(e, CURLOPT_URL, job.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, job.headerList);
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // every encoding curl can undo
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // signals cannot serve time-outs in a thread
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);  // bytes a second
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(options_.stallTimeout.count())));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job.errorText);
    job.worker = this;
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &job);
    return {};
  }

  void Complete(Job& job, CURLcode result) {
    HttpResponse response;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
    if (job.stream) {
      CompleteStream(job, result);
      return;
    }
    if (cache_) result = ConsultCache(job, result, response.responseCode);
    if (job.early && !job.useEarly) {
      std::lock_guard lock(job.early->mutex);
      job.early->dropped = true;  // a fresh picture, or none: the kept one is not shown
    }
    response.headers = std::move(job.headers);
    if (result != CURLE_OK) {
      Post(job, Failure(job, result, std::move(response)));
      return;
    }
    if (response.responseCode >= 400) {
      response.httpError = true;
      response.error = StatusText(job.statusLine, response.responseCode);
    }
    switch (job.request.kind) {
      case HttpRequestKind::Text:
        if (job.fresh) KeepText(job, response);
        response.text = BodyToUtf8(std::move(job.body), response.Header("Content-Type"));
        break;
      case HttpRequestKind::Bytes:
        if (job.fresh) Keep(job, response, std::make_shared<const std::string>(job.body));
        response.text = std::move(job.body);
        break;
      case HttpRequestKind::Texture: {
        if (response.httpError) break;
        if (job.useEarly) {
          FinishEarly(job, std::move(response));
          return;
        }
        // One body for the cache's writer and the decoders: a picture is not copied to be kept.
        auto body = std::make_shared<const std::string>(std::move(job.body));
        if (job.fresh) Keep(job, response, body);
        // A picture shown small is decoded small. The whole body is here: a preview would show
        // nothing sooner.
        TextureDecodeOptions limits = options_.texture;
        const int asked = job.request.maxSide;
        if (asked > 0 && (limits.maxSide <= 0 || asked < limits.maxSide)) limits.maxSide = asked;
        // On a thread of its own: a large picture (90 ms for 24 MP) holds up no transfer.
        decoder_.Post(
            [this, body = std::move(body), response = std::move(response), delivery = job.delivery, limits]() mutable {
              Decode(std::move(body), std::move(response), std::move(delivery), limits);
            });
        return;
      }
    }
    Post(job, std::move(response));
  }

  void Post(const Job& job, HttpResponse response) { Deliver(queue_, job.delivery, std::move(response)); }

  // The response of a transfer that failed with `result`.
  HttpResponse Failure(const Job& job, CURLcode result, HttpResponse response) const {
    response.networkError = true;
    response.tooLarge = job.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    if (response.tooLarge)
      response.error = BodyLimitText(options_.maxBodyBytes);
    else
      response.error = job.errorText[0] ? std::string(TrimBlanks(job.errorText)) : curl_easy_strerror(result);
    return response;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<Job*>(user);
    const std::size_t n = size * count;
    if (!job.streamDecided) {
      job.streamDecided = true;
      static_cast<Worker*>(job.worker)->MaybeStream(job, data, n);
    }
    if (job.stream) {
      if (job.stream->Append(data, n)) {
        static_cast<Worker*>(job.worker)->MaybePreview(job);
        return n;
      }
      Unstream(job);
    }
    return AppendBody(job, data, n);
  }

  // Starts decoding a body as it arrives: a JPEG for a request that can show a preview (the
  // picture on the wall), all of it fresh from the server, its length announced and no encoding
  // to undo, so that its bytes can be read where they land.
  void MaybeStream(Job& job, const char* data, std::size_t n) {
    long code = 0;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &code);
    const auto encoding = FindHeader(job.headers, "content-encoding");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    if (job.request.kind != HttpRequestKind::Texture || !job.request.preview || job.request.maxSide > 0 ||
        !options_.decodeTextureStream || code != 200 || job.announced == 0 || (encoding && *encoding != "identity") ||
        n < 3 || !IsPicture({bytes, n}) || bytes[0] != 0xFF || bytes[1] != 0xD8)
      return;
    job.stream = std::make_shared<ByteStream>(job.announced);
    job.race = std::make_shared<PreviewRace>();
    job.race->delivery = job.delivery;
    job.race->response.responseCode = code;
    job.race->response.headers = job.headers;
    job.body = std::string();  // its room is the stream's now
    job.firstByte = std::chrono::steady_clock::now();
    std::erase_if(streams_, [](StreamDecoder& decoder) {
      if (!decoder.done->load()) return false;
      decoder.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, race = job.race, stream = job.stream, done] {
      DecodeStreamed(race, stream);
      done->store(true);
    });
    streams_.push_back({std::move(thread), std::move(done)});
  }

  // A body that outgrows its announced length goes on as any other: its decoder is stopped.
  static void Unstream(Job& job) {
    job.stream->Abort();
    {
      std::lock_guard lock(job.race->mutex);
      job.race->ended = true;
    }
    const auto so = job.stream->Now();
    job.body.assign(reinterpret_cast<const char*>(so.data), so.size);
    job.stream.reset();
    job.race.reset();
  }

  // Once a quarter of the body is here: a preview of that part, when the rest is at least
  // `previewLead` away at the rate it came.
  void MaybePreview(Job& job) {
    if (job.previewDecided || !options_.decodePreview) return;
    const auto so = job.stream->Now();
    if (so.size * 4 < job.announced) return;
    job.previewDecided = true;
    const auto took = std::chrono::steady_clock::now() - job.firstByte;
    const auto left = took * double(job.announced - so.size) / double(so.size);
    if (left < options_.previewLead) return;
    {
      std::lock_guard lock(job.race->mutex);
      if (job.race->ended) return;
      job.race->preview = PreviewRace::Preview::Pending;
    }
    previewer_.Post(
        [this, race = job.race, stream = job.stream, part = so.size] { DecodePreview(race, stream, part); });
  }

  // The end of a streamed body: the cache keeps it, and its decoder (which may have delivered the
  // texture already) sees the end; a failed one ends it with the error.
  void CompleteStream(Job& job, CURLcode result) {
    if (job.early) {
      std::lock_guard lock(job.early->mutex);
      job.early->dropped = true;  // the fresh picture is the one shown
    }
    if (result != CURLE_OK) {
      job.stream->Abort();
      std::lock_guard lock(job.race->mutex);
      if (job.race->ended) return;
      job.race->ended = true;
      Deliver(queue_, job.delivery, Failure(job, result, job.race->response));
      return;
    }
    job.stream->End();
    if (cache_) Keep(job, job.race->response, job.stream->Body());
  }

  // A text answer is kept as a copy, as the caller is given the text itself; a long one is
  // lent to the cache until it is on disk instead (CurlHttpOptions::longTextBytes).
  void KeepText(Job& job, const HttpResponse& response) {
    if (job.body.size() < options_.longTextBytes) {
      Keep(job, response, std::make_shared<const std::string>(job.body));
      return;
    }
    auto body = std::make_shared<std::string>(std::move(job.body));
    Keep(job, response, body);
    cache_->Flush();
    if (body.use_count() == 1)
      job.body = std::move(*body);
    else
      job.body = *body;
  }

  // Hands a fresh answer to the cache, which writes it on a thread of its own.
  void Keep(const Job& job, const HttpResponse& response, std::shared_ptr<const std::string> body) {
    cache_->Store("GET", job.request.url, CachedAnswer{response.responseCode, job.statusLine, response.headers, {}},
                  std::move(body));
  }

  // Marks a fresh answer to be kept, and puts the stored one in place of "not modified" and of a
  // shop that cannot be reached or fails (5xx), so an artwork seen before opens offline. Gives
  // the outcome the rest of Complete goes on with.
  CURLcode ConsultCache(Job& job, CURLcode result, long& code) {
    const bool unreachable = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                             result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_OPERATION_TIMEDOUT ||
                             result == CURLE_GOT_NOTHING || result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR;
    if (result == CURLE_OK && code == 200) {
      job.fresh = true;
      return result;
    }
    if (!job.cached) return result;
    if (result == CURLE_OK && code == 304) {
      // Still current: the stored answer stands, its last use is now.
    } else if (unreachable || (result == CURLE_OK && code >= 500)) {
      const std::string why = result == CURLE_OK ? StatusText(job.statusLine, code)
                                                 : (job.errorText[0] ? std::string(TrimBlanks(job.errorText))
                                                                     : std::string(curl_easy_strerror(result)));
      queue_.Post([line = "The server could not be reached (" + why + "); answering GET " + job.request.url +
                          " from the cache."] { Log::Warning(line); });
    } else {
      return result;
    }
    // A picture decoded early holds its body already: it is not read again.
    std::optional<std::string> body;
    if (!job.early) {
      body = job.cached->Body();
      if (!body) {
        std::snprintf(job.errorText, sizeof job.errorText, "The cached answer could not be read.");
        job.cached.reset();
        return CURLE_READ_ERROR;
      }
    }
    code = job.cached->head.responseCode;
    job.statusLine = std::move(job.cached->head.statusLine);
    job.headers = std::move(job.cached->head.headers);
    if (body) job.body = std::move(*body);
    job.cached.reset();
    job.useEarly = job.early != nullptr;
    return CURLE_OK;
  }

  // Runs on the decoding thread.
  void Decode(std::shared_ptr<const std::string> body, HttpResponse response, std::weak_ptr<Delivery> delivery,
              const TextureDecodeOptions& limits) {
    if (delivery.expired()) return;  // aborted while it waited: no need to decode
    TextureDecodeResult decoded = options_.decodeTexture(PictureBytes{AsBytes(*body)}, limits);
    body.reset();  // freed as soon as it is decoded (and written, when the cache keeps it)
    Deliver(queue_, std::move(delivery), WithPicture(std::move(response), std::move(decoded)));
  }

  // The picture on the wall (a request that allows a preview) that the cache kept is decoded
  // while the server is asked whether it is still current: "not modified" then costs no decode.
  void DecodeEarly(Job& job) {
    if (job.request.kind != HttpRequestKind::Texture || !job.request.preview || job.request.maxSide > 0) return;
    auto body = job.cached->MapBody();
    if (!body) return;  // ConsultCache finds it unreadable too, and says so
    job.early = std::make_shared<EarlyDecode>();
    job.early->body = std::move(body);
    decoder_.Post([this, early = job.early, delivery = job.delivery] {
      {
        std::lock_guard lock(early->mutex);
        if (early->dropped || delivery.expired()) return;
      }
      const StoredBody& kept = *early->body;
      TextureDecodeResult decoded =
          options_.decodeTexture(PictureBytes{kept.Bytes(), kept.Fd(), kept.Offset()}, options_.texture);
      std::lock_guard lock(early->mutex);
      if (early->waiting) {
        Deliver(queue_, delivery, WithPicture(std::move(*early->waiting), std::move(decoded)));
        early->waiting.reset();
      } else {
        early->decoded = std::move(decoded);
      }
    });
  }

  // The kept picture is the answer: its early decode gives the texture, now or when it is done.
  void FinishEarly(Job& job, HttpResponse response) {
    std::lock_guard lock(job.early->mutex);
    if (job.early->decoded) {
      Deliver(queue_, job.delivery, WithPicture(std::move(response), std::move(*job.early->decoded)));
      job.early->decoded.reset();
    } else {
      job.early->waiting = std::move(response);
    }
  }

  // Runs on the stream's own thread.
  void DecodeStreamed(std::shared_ptr<PreviewRace> race, std::shared_ptr<ByteStream> stream) {
    TextureDecodeResult decoded = options_.decodeTextureStream(*stream, options_.texture);
    if (stream->Now().aborted) return;
    const bool failed = !decoded;
    std::lock_guard lock(race->mutex);
    if (race->ended) return;
    HttpResponse response = WithPicture(race->response, std::move(decoded));
    // A failure waits for the preview: shown, it stays on the wall after the error.
    if (failed && race->preview == PreviewRace::Preview::Pending) {
      race->failedFull = std::move(response);
      return;
    }
    Deliver(queue_, race->delivery, std::move(response));
    race->ended = true;
  }

  // Runs on the preview thread: the first `part` bytes of the stream, the rest still coming.
  void DecodePreview(std::shared_ptr<PreviewRace> race, std::shared_ptr<ByteStream> stream, std::size_t part) {
    std::optional<PixelSize> full;
    TextureDecodeResult decoded = Unexpected(std::string("no preview"));
    if (!race->delivery.expired()) {
      const std::span<const std::uint8_t> bytes(stream->Now().data, part);
      full = JpegPreviewSize(bytes, options_.texture);
      if (full) decoded = options_.decodePreview(bytes, options_.texture);
    }
    std::lock_guard lock(race->mutex);
    if (race->ended) return;
    if (decoded) {
      HttpResponse shown = race->response;
      shown.texture = std::move(*decoded);
      shown.preview = true;
      shown.fullWidth = full->width;
      shown.fullHeight = full->height;
      Deliver(queue_, race->delivery, std::move(shown), false);
      race->preview = PreviewRace::Preview::Shown;
    } else {
      race->preview = PreviewRace::Preview::Failed;
    }
    if (race->failedFull) {
      Deliver(queue_, race->delivery, std::move(*race->failedFull));
      race->ended = true;
    }
  }

  MainThreadQueue& queue_;
  const CurlHttpOptions options_;
  std::optional<HttpCache> cache_;  // used on the network thread alone
  // Joined when the worker goes, after the network thread that feeds them.
  JobThread decoder_;
  JobThread previewer_;
  // The threads that decode bodies as they arrive; started and reaped on the network thread.
  struct StreamDecoder {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<StreamDecoder> streams_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::atomic<std::uint64_t> lastId_{0};

  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Job>> incoming_;
  std::vector<std::uint64_t> cancels_;
};

// Destroying it aborts the transfer: the worker drops it and its completion, if already
// posted, finds the delivery gone.
class CurlHttpClient::Transfer final : public HttpTransfer {
 public:
  Transfer(std::weak_ptr<Worker> worker, std::uint64_t id, std::shared_ptr<Delivery> delivery)
      : worker_(std::move(worker)), id_(id), delivery_(std::move(delivery)) {}
  ~Transfer() override {
    if (!delivery_->finished) return;  // delivered already: nothing left to abort
    if (auto worker = worker_.lock()) worker->Cancel(id_);
  }

 private:
  std::weak_ptr<Worker> worker_;
  std::uint64_t id_;
  std::shared_ptr<Delivery> delivery_;
};

CurlHttpClient::CurlHttpClient(MainThreadQueue& queue, CurlHttpOptions options)
    : worker_(std::make_shared<Worker>(queue, std::move(options))) {}

CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::FlushCache() { worker_->FlushCache(); }

std::unique_ptr<HttpTransfer> CurlHttpClient::Start(const HttpRequestData& request, Finished finished) {
  auto delivery = std::make_shared<Delivery>(Delivery{std::move(finished)});
  const std::uint64_t id = worker_->Add(request, delivery);
  return std::make_unique<Transfer>(worker_, id, std::move(delivery));
}

}  // namespace Pelmora::Platform::Desktop
