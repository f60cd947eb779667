#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Task.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// The first header of that name, compared case-insensitively.
std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name);

struct HttpResponse {
  bool networkError = false;  // no usable response: refused, unreachable, timed out, too large
  bool httpError = false;     // the server answered with status 400 or above
  // Why a failed download failed, beside its text: the body or its picture was over the host's
  // limit, or the body of a texture request was no picture the host could read.
  bool tooLarge = false;
  bool unreadable = false;
  long responseCode = 0;
  std::string error;                       // the transfer's error text; empty on success
  std::string text;                        // the body as UTF-8 text, converted from its declared character set
  HeaderList headers;                      // as received
  std::shared_ptr<const Texture> texture;  // the decoded picture of a texture request
  // Set when `texture` is a quick small picture of a large JPEG (a request that allowed it);
  // the texture proper, fullWidth x fullHeight, follows through HttpRequest::OnFullTexture.
  bool preview = false;
  int fullWidth = 0;
  int fullHeight = 0;

  bool Failed() const { return networkError || httpError; }
  // The first header of that name, compared case-insensitively.
  std::optional<std::string> Header(std::string_view name) const;
};

// Text: the body becomes UTF-8 `text`. Texture: the body becomes `texture`. Bytes: the body is
// kept as it came in `text`, with no character set conversion (model files, other binaries).
enum class HttpRequestKind { Text, Texture, Bytes };

struct HttpRequestData {
  std::string url;
  HeaderList headers;
  HttpRequestKind kind = HttpRequestKind::Text;
  // A texture request whose caller can show a preview first and take the full texture later.
  bool preview = false;
  // A texture request's longest side, when the caller shows it smaller than the client's own
  // limit (a list's thumbnail): decoded at that size, never at full size first. Zero: the
  // client's limit.
  int maxSide = 0;
};

// A transfer in flight; destroying it before it finished aborts it, and its completion is
// then never delivered.
class HttpTransfer {
 public:
  virtual ~HttpTransfer() = default;
};

// The host's network layer. Transfers run in the background; `finished` is called on the main
// thread (through the frame loop's queue) with the response. For a request with `preview` set it
// may be called twice: first with a response whose `preview` is set, then with the one that
// ends the transfer (the full texture, or the error that kept it from being made).
class HttpClient {
 public:
  using Finished = std::function<void(HttpResponse)>;
  virtual ~HttpClient() = default;
  virtual std::unique_ptr<HttpTransfer> Start(const HttpRequestData& request, Finished finished) = 0;
};

// One GET request as a task sees it: build it, set headers, `co_await request->Send(client)`,
// then read its response. Destroying the request (with the task that holds it) aborts it.
class HttpRequest {
 public:
  static std::shared_ptr<HttpRequest> Get(std::string url);
  // A GET whose body is decoded into a texture before completion is reported.
  static std::shared_ptr<HttpRequest> GetTexture(std::string url);
  // Lets a texture request complete early with a preview of a large JPEG (Response().preview);
  // the full texture then comes through OnFullTexture while the request lives.
  void AllowPreview() { data_.preview = true; }

  explicit HttpRequest(HttpRequestData data) : data_(std::move(data)) {}
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  const std::string& Url() const { return data_.url; }
  HttpRequestKind Kind() const { return data_.kind; }
  void SetRequestHeader(std::string name, std::string value);
  std::optional<std::string> GetRequestHeader(std::string_view name) const;
  const HeaderList& RequestHeaders() const { return data_.headers; }

  Completion Send(HttpClient& client);
  bool IsDone() const { return done_.Done(); }
  const HttpResponse& Response() const { return state_->response; }

  // After a preview: `handler` gets, once and on the main thread, the response that ends the
  // transfer: the full texture, or failed with the error that kept it from being made. Called
  // at once when that came already.
  using FullTextureHandler = std::function<void(const HttpResponse&)>;
  void OnFullTexture(FullTextureHandler handler);

 private:
  struct State {
    HttpResponse response;
    std::optional<HttpResponse> full;  // the end of a transfer that completed with a preview
    FullTextureHandler onFull;
  };
  static void TakeFull(State& state);
  HttpRequestData data_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::unique_ptr<HttpTransfer> transfer_;
  Completion done_;
};

}  // namespace Pelmora::Platform
