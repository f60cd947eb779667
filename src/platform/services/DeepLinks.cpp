#include "platform/services/DeepLinks.h"

#include <cctype>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pieces;
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    // Escapes stand for UTF-8 bytes; ones that make no character read as U+FFFD, as a
    // decoder gives them, so an id never carries bytes that no text can hold.
    const auto decode = [](std::string_view part) { return ValidUtf8(PercentDecode(part, true)); };
    if (!piece.empty() && equals != 0 && equals != std::string_view::npos) {
      pieces.emplace_back(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
    } else if (!piece.empty() && equals == std::string_view::npos) {
      pieces.emplace_back(decode(piece), "");
    }
    start = end + 1;
  }
  return pieces;
}

std::optional<std::string_view> QueryOfAbsoluteUrl(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  const std::size_t fragment = url.find('#');
  const std::string_view beforeFragment = url.substr(0, fragment);
  const std::size_t question = beforeFragment.find('?');
  if (question == std::string_view::npos) return std::string_view();
  return beforeFragment.substr(question + 1);
}

ScopedConnection DeepLinkReceiver::Subscribe(Handler handler) {
  ScopedConnection connection = linkActivated.Subscribe(handler);
  if (pending) {
    const QueryParameters link = std::move(*pending);
    pending.reset();
    handler(link);
  }
  return connection;
}

void DeepLinkReceiver::Activate(const std::string& url) {
  QueryParameters parameters;
  if (auto query = QueryOfAbsoluteUrl(url)) {
    for (auto& [name, value] : ParseFormQuery(*query)) {
      auto [it, inserted] = parameters.emplace(name, value);
      if (!inserted) it->second += "," + value;
    }
  }
  if (linkActivated.Empty()) {
    pending = std::move(parameters);
    return;
  }
  linkActivated.Raise(parameters);
}

void DeepLinkReceiver::ResetProcessState() {
  linkActivated.Clear();
  pending.reset();
}

}  // namespace Pelmora::Platform
