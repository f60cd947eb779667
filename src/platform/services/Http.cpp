#include "platform/services/Http.h"

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::make_shared<HttpRequest>(HttpRequestData{std::move(url), {}, HttpRequestKind::Text});
}

std::shared_ptr<HttpRequest> HttpRequest::GetTexture(std::string url) {
  return std::make_shared<HttpRequest>(HttpRequestData{std::move(url), {}, HttpRequestKind::Texture});
}

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
  for (auto& [key, existing] : data_.headers)
    if (EqualsIgnoreCase(key, name)) {
      existing = std::move(value);
      return;
    }
  data_.headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> HttpRequest::GetRequestHeader(std::string_view name) const {
  for (const auto& [key, value] : data_.headers)
    if (EqualsIgnoreCase(key, name)) return value;
  return std::nullopt;
}

Completion HttpRequest::Send(HttpClient& client) {
  std::weak_ptr<State> state = state_;
  Completion done = done_;
  transfer_ = client.Start(data_, [state, done](HttpResponse response) {
    if (auto alive = state.lock()) {
      alive->response = std::move(response);
      done.Complete();
    }
  });
  return done_;
}

}  // namespace Pelmora::Platform
