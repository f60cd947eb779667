/*
 * Runs HTTP requests through the page's fetch and brings the answers back on the main-thread
 * queue. Start files the callback in the static pending_ map under a new id, and the page later
 * answers with that id through one of the C functions, which build an HttpResponse and hand it to
 * Deliver. An entry in pending_ means the transfer is still wanted: destroying the Transfer or its
 * client removes it, and answers for it are then dropped.
 */
#include "platform/web/WebHttpClient.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/web/Browser.h"

namespace Pelmora::Platform::Web {

class WebHttpClient::Transfer final : public HttpTransfer {
 public:
  explicit Transfer(int id) : id_(id) {}
  ~Transfer() override {
    // Nothing is erased once the final answer was delivered or the client is gone, and then there
    // is no fetch left to abort.
    if (pending_.erase(id_) != 0) pelmora_browser_abort(id_);
  }

 private:
  int id_;
};

WebHttpClient::WebHttpClient(MainThreadQueue& queue) : queue_(queue) {}

WebHttpClient::~WebHttpClient() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    // The map is shared by all clients, so the entries of others are stepped over.
    if (it->second.client != this) {
      ++it;
      continue;
    }
    pelmora_browser_abort(it->first);
    it = pending_.erase(it);
  }
}

std::unique_ptr<HttpTransfer> WebHttpClient::Start(const HttpRequestData& request, Finished finished) {
  const int id = nextId_++;
  pending_[id] = Pending{this, std::move(finished)};
  std::string headers;
  for (const auto& [name, value] : request.headers) headers += name + "\n" + value + "\n";
  // A limit of 512 stays 512, while 0 (none given) and 9000 both become 4096.
  const int side = request.maxSide > 0 && request.maxSide < kMaxTextureSide ? request.maxSide : kMaxTextureSide;
  pelmora_browser_fetch(id, request.url.c_str(), headers.c_str(), static_cast<int>(request.kind), side,
                        request.preview && request.maxSide <= 0 ? 1 : 0);
  return std::make_unique<Transfer>(id);
}

void WebHttpClient::Deliver(int id, HttpResponse response) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  WebHttpClient* client = it->second.client;
  // Taken out when it arrives: a transfer destroyed before the queue runs it is then no longer
  // pending, so the queued call checks again.
  client->queue_.Post([id, response = std::move(response)]() mutable {
    auto found = pending_.find(id);
    if (found == pending_.end()) return;
    if (response.preview) {
      // Copied rather than moved, because the entry stays and needs its callback again for the
      // final answer.
      auto finished = found->second.finished;  // it may end the transfer
      finished(std::move(response));
      return;
    }
    auto finished = std::move(found->second.finished);
    // Erased before the callback runs, so a callback that destroys its Transfer does not abort a
    // finished fetch.
    pending_.erase(found);
    finished(std::move(response));
  });
}

namespace {

// Reads "name\nvalue\n" pairs and stops at the first incomplete one: "a\n1\nb\n2" gives just a =
// 1, as the last value lacks its newline.
HeaderList ReadHeaders(const char* text) {
  HeaderList headers;
  std::string_view rest(text ? text : "");
  while (!rest.empty()) {
    const auto nameEnd = rest.find('\n');
    if (nameEnd == std::string_view::npos) break;
    const auto valueEnd = rest.find('\n', nameEnd + 1);
    if (valueEnd == std::string_view::npos) break;
    headers.emplace_back(std::string(rest.substr(0, nameEnd)),
                         std::string(rest.substr(nameEnd + 1, valueEnd - nameEnd - 1)));
    rest.remove_prefix(valueEnd + 1);
  }
  return headers;
}

HttpResponse Answer(int status, int networkError, const char* error, const char* headers) {
  HttpResponse response;
  response.networkError = networkError != 0;
  response.responseCode = status;
  // A network error takes precedence over the status. A 404 that did arrive becomes an HTTP error,
  // with the text "HTTP/1.1 404" if the page gave none.
  response.httpError = !response.networkError && status >= 400;
  response.error = error ? error : "";
  if (response.error.empty() && response.httpError) response.error = "HTTP/1.1 " + std::to_string(status);
  response.headers = ReadHeaders(headers);
  return response;
}

}  // namespace

// Functions with C names, called by the page; inside the namespace for the helpers above.
extern "C" {

// A text or bytes answer: the page decoded the body's character set already.
EMSCRIPTEN_KEEPALIVE void pelmora_web_http_text(int id, int status, int networkError, const char* error,
                                                const char* headers, const char* body, int length) {
  auto response = Answer(status, networkError, error, headers);
  // The length is passed along because a body may contain NUL bytes, at which a plain C string
  // would end.
  if (body && length > 0) response.text.assign(body, static_cast<std::size_t>(length));
  WebHttpClient::Deliver(id, std::move(response));
}

// A picture the page decoded: `rgba` is width x height x 4 bytes, taken over by the texture.
// `unreadable` and `tooLarge` say why there is none.
EMSCRIPTEN_KEEPALIVE void pelmora_web_http_texture(int id, int status, int networkError, const char* error,
                                                   const char* headers, std::uint8_t* rgba, int width, int height,
                                                   int unreadable, int tooLarge, int fullWidth, int fullHeight,
                                                   int preview) {
  auto response = Answer(status, networkError, error, headers);
  response.unreadable = unreadable != 0;
  response.tooLarge = tooLarge != 0;
  // A picture that cannot be used counts as a failed request even when the status was 200.
  if (response.unreadable || response.tooLarge) response.networkError = true;
  if (rgba && width > 0 && height > 0) {
    auto texture = std::make_shared<Texture>();
    texture->width = width;
    texture->height = height;
    texture->rgba = std::vector<std::uint8_t>(rgba, rgba + static_cast<std::size_t>(width) * height * 4);
    response.texture = std::move(texture);
    response.fullWidth = fullWidth;
    response.fullHeight = fullHeight;
    response.preview = preview != 0;
  }
  // The texture holds its own copy of the pixels, so the page's buffer is released here whether or
  // not a texture was made.
  std::free(rgba);
  WebHttpClient::Deliver(id, std::move(response));
}
}

}  // namespace Pelmora::Platform::Web
