/*
 * Builds GET requests and carries their responses from the client's callback to the waiting task.
 * The first response completes the task; a second one, after a preview, is parked in the shared
 * state until OnFullTexture has given a handler for it. Both arrival orders meet in TakeFull.
 */
#include "platform/services/Http.h"

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

std::optional<std::string> FindHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const { return FindHeader(headers, name); }

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::make_shared<HttpRequest>(HttpRequestData{std::move(url), {}, HttpRequestKind::Text});
}

std::shared_ptr<HttpRequest> HttpRequest::GetTexture(std::string url) {
  return std::make_shared<HttpRequest>(HttpRequestData{std::move(url), {}, HttpRequestKind::Texture});
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
  // A name already present in any letter case keeps its place and spelling: setting "accept" after
  // "Accept" leaves one header, "Accept", with the new value.
  for (auto& [key, existing] : data_.headers)
    if (EqualsIgnoreCase(key, name)) {
      existing = std::move(value);
      return;
    }
  data_.headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::GetRequestHeader(std::string_view name) const {
  return FindHeader(data_.headers, name);
}

void HttpRequest::OnFullTexture(FullTextureHandler handler) {
  auto state = state_;  // the handler may destroy this request
  state->onFull = std::move(handler);
  TakeFull(*state);
}

void HttpRequest::TakeFull(State& state) {
  // Whichever of response and handler comes second gets past this test; the first just waits in
  // the state.
  if (!state.full || !state.onFull) return;
  // Both moved out first: the handler may well destroy the request that holds them.
  auto handler = std::move(state.onFull);
  state.onFull = nullptr;
  HttpResponse full = std::move(*state.full);
  state.full.reset();
  handler(full);
}

Completion HttpRequest::Send(HttpClient& client) {
  // Weak, so the callback does not keep a destroyed request's state alive; a response that comes
  // later is dropped.
  std::weak_ptr<State> state = state_;
  Completion done = done_;
  transfer_ = client.Start(data_, [state, done](HttpResponse response) {
    auto alive = state.lock();
    if (!alive) return;
    if (done.Done()) {  // the end of a transfer that completed with a preview
      alive->full = std::move(response);
      TakeFull(*alive);
      return;
    }
    // Stored before completing, since the task may read Response() as soon as it resumes.
    alive->response = std::move(response);
    done.Complete();
  });
  return done_;
}

}  // namespace Pelmora::Platform
