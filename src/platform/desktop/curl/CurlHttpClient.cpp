#include "platform/desktop/curl/CurlHttpClient.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/desktop/JobThread.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// --- Character sets ---

// The charset parameter of a Content-Type value ("text/html; charset=\"ISO-8859-1\""), or empty.
std::string CharsetOf(std::string_view contentType) {
  std::size_t at = 0;
  while ((at = contentType.find(';', at)) != std::string_view::npos) {
    std::string_view parameter = Trim(contentType.substr(++at));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !EqualsIgnoreCase(Trim(parameter.substr(0, equals)), "charset")) continue;
    std::string_view value = Trim(parameter.substr(equals + 1));
    value = value.substr(0, value.find(';'));
    value = Trim(value);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.find('"', 1) - 1);
    return std::string(value);
  }
  return {};
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Some sites put a byte-order mark before their JSON; no JSON reader takes one.
std::string WithoutByteOrderMark(std::string text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  return text;
}

// The body in that set as UTF-8.
std::string DecodeFrom(const std::string& charset, std::string body) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return body;

  std::string out(body.size() * 2 + 16, '\0');
  char* in = body.data();
  std::size_t inLeft = body.size();
  std::size_t used = 0;
  while (inLeft > 0) {
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: an invalid or cut-off sequence
      if (out.size() - used < 3) out.resize(out.size() * 2);
      out.replace(used, 3, "\xEF\xBF\xBD");
      used += 3;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

// The body as UTF-8 (the declared set, else UTF-8), without a leading byte-order mark. A byte
// that is not valid in that set becomes U+FFFD, so one stray byte in a description cannot make
// the whole answer unreadable; a set that iconv does not know leaves the body as it came.
std::string ToUtf8(std::string body, const std::optional<std::string>& contentType) {
  const std::string charset = contentType ? CharsetOf(*contentType) : std::string();
  if (charset.empty() || EqualsIgnoreCase(charset, "utf-8") || EqualsIgnoreCase(charset, "utf8"))
    return WithoutByteOrderMark(ValidUtf8(body));
  return WithoutByteOrderMark(DecodeFrom(charset, std::move(body)));
}

// --- Error texts ---

std::string_view ReasonPhrase(long code) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {413, "Content Too Large"},
      {415, "Unsupported Media Type"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const auto& [known, phrase] : kPhrases)
    if (known == code) return phrase;
  return {};
}

// "HTTP/1.1 404 Not Found": the status line as received; the standard phrase is added when the
// server sent none (HTTP/2 has none).
std::string StatusText(std::string_view statusLine, long code) {
  std::string text(Trim(statusLine));
  if (text.empty()) text = "HTTP/1.1 " + std::to_string(code);
  const bool hasReason = text.find(' ', text.find(' ') + 1) != std::string::npos;  // a blank after the code
  if (!hasReason && !ReasonPhrase(code).empty()) text += " " + std::string(ReasonPhrase(code));
  return text;
}

std::string BodyLimitText(std::size_t limit) {
  return "Response body exceeds the limit of " + std::to_string(limit) + " bytes.";
}

// What the caller's side keeps of a transfer; it lives and dies on the main thread only, so
// `finished` (and whatever it captured) is never called or destroyed on the worker.
struct Delivery {
  HttpClient::Finished finished;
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
  std::optional<CachedAnswer> cached;  // what the cache held when the transfer began

  ~Job() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headerList);
  }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& job = *static_cast<Job*>(user);
  const std::size_t n = size * count;
  if (job.body.size() + n > job.maxBody) {
    job.tooLarge = true;
    return 0;  // makes curl end the transfer with a write error
  }
  job.body.append(data, n);
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& job = *static_cast<Job*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or a 100 Continue): only the last one counts.
    job.statusLine = std::string(Trim(line));
    job.headers.clear();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    job.headers.emplace_back(std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return n;
}

// Hands a response to the main thread, where it reaches the caller unless the transfer was
// aborted meanwhile.
void Deliver(MainThreadQueue& queue, std::weak_ptr<Delivery> delivery, HttpResponse response) {
  queue.Post([delivery = std::move(delivery), response = std::move(response)]() mutable {
    auto alive = delivery.lock();
    if (!alive || !alive->finished) return;
    // Moved out first: the callback may well destroy the transfer that holds it.
    auto finished = std::move(alive->finished);
    alive->finished = nullptr;
    finished(std::move(response));
  });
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
    thread_.join();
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
        if (auto error = Configure(*job)) {
          HttpResponse response;
          response.networkError = true;
          response.error = *error;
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

  // Sets the transfer up; an error text when it cannot even start.
  std::optional<std::string> Configure(Job& job) {
    job.easy = curl_easy_init();
    if (!job.easy) return "Could not set up the transfer.";
    if (cache_ && (job.cached = cache_->Find("GET", job.request.url)))
      for (auto& header : HttpCache::ConditionalHeaders(*job.cached)) job.request.headers.push_back(std::move(header));
    for (const auto& [name, value] : job.request.headers) {
      // A line break would smuggle in a header of its own. The value stays out of the text.
      const auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
      if (name.empty() || name.find(':') != std::string::npos || breaks(name) || breaks(value))
        return "A request header has an invalid name or a line break in its value.";
      // "Name;" is curl's way to send a header with an empty value; "Name:" would remove it.
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      curl_slist* extended = curl_slist_append(job.headerList, line.c_str());
      if (!extended) return "Could not set up the transfer.";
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
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &job);
    return std::nullopt;
  }

  void Complete(Job& job, CURLcode result) {
    HttpResponse response;
    curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &response.responseCode);
    if (cache_) result = ConsultCache(job, result, response.responseCode);
    response.headers = std::move(job.headers);
    if (result != CURLE_OK) {
      response.networkError = true;
      if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        response.error = BodyLimitText(options_.maxBodyBytes);
      else
        response.error = job.errorText[0] ? std::string(Trim(job.errorText)) : curl_easy_strerror(result);
      Post(job, std::move(response));
      return;
    }
    if (response.responseCode >= 400) {
      response.httpError = true;
      response.error = StatusText(job.statusLine, response.responseCode);
    }
    switch (job.request.kind) {
      case HttpRequestKind::Text:
        response.text = ToUtf8(std::move(job.body), response.Header("Content-Type"));
        break;
      case HttpRequestKind::Bytes:
        response.text = std::move(job.body);
        break;
      case HttpRequestKind::Texture:
        if (response.httpError) break;
        // On a thread of its own: a large picture (90 ms for 24 MP) holds up no transfer.
        decoder_.Post([this, body = std::move(job.body), response = std::move(response),
                       delivery = job.delivery]() mutable { Decode(body, std::move(response), std::move(delivery)); });
        return;
    }
    Post(job, std::move(response));
  }

  void Post(const Job& job, HttpResponse response) { Deliver(queue_, job.delivery, std::move(response)); }

  // Keeps a fresh answer, and puts the stored one in place of "not modified" and of a shop
  // that cannot be reached or fails (5xx), so an artwork seen before opens offline. Gives the
  // outcome the rest of Complete goes on with.
  CURLcode ConsultCache(Job& job, CURLcode result, long& code) {
    const bool unreachable = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                             result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_OPERATION_TIMEDOUT ||
                             result == CURLE_GOT_NOTHING || result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR;
    if (result == CURLE_OK && code == 200) {
      cache_->Store("GET", job.request.url, CachedAnswer{code, job.statusLine, job.headers, job.body});
      return result;
    }
    if (!job.cached) return result;
    if (result == CURLE_OK && code == 304) {
      // Still current: the stored answer stands, its last use is now.
    } else if (unreachable || (result == CURLE_OK && code >= 500)) {
      const std::string why = result == CURLE_OK ? StatusText(job.statusLine, code)
                                                 : (job.errorText[0] ? std::string(Trim(job.errorText))
                                                                     : std::string(curl_easy_strerror(result)));
      queue_.Post([line = "The server could not be reached (" + why + "); answering GET " + job.request.url +
                          " from the cache."] { Log::Warning(line); });
    } else {
      return result;
    }
    code = job.cached->responseCode;
    job.statusLine = std::move(job.cached->statusLine);
    job.headers = std::move(job.cached->headers);
    job.body = std::move(job.cached->body);
    job.cached.reset();
    return CURLE_OK;
  }

  // Runs on the decoding thread.
  void Decode(const std::string& body, HttpResponse response, std::weak_ptr<Delivery> delivery) {
    if (delivery.expired()) return;  // aborted while it waited: no need to decode
    const auto* data = reinterpret_cast<const std::uint8_t*>(body.data());
    TextureDecodeResult decoded = options_.decodeTexture({data, body.size()}, options_.texture);
    if (decoded.texture) {
      response.texture = std::move(decoded.texture);
    } else {
      // A body that is no usable picture is a failed download for the caller; it is not an
      // HTTP error (the server said 200), so it counts as a network error.
      response.networkError = true;
      response.error = std::move(decoded.error);
    }
    Deliver(queue_, std::move(delivery), std::move(response));
  }

  MainThreadQueue& queue_;
  const CurlHttpOptions options_;
  std::optional<HttpCache> cache_;  // used on the network thread alone
  // Joined when the worker goes, after the network thread that feeds it.
  JobThread decoder_;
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

std::unique_ptr<HttpTransfer> CurlHttpClient::Start(const HttpRequestData& request, Finished finished) {
  auto delivery = std::make_shared<Delivery>(Delivery{std::move(finished)});
  const std::uint64_t id = worker_->Add(request, delivery);
  return std::make_unique<Transfer>(worker_, id, std::move(delivery));
}

}  // namespace Pelmora::Platform::Desktop
