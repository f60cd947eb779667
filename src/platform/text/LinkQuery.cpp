/*
 * Takes links apart. ParseLinkQuery leads the chain: QueryOfAbsoluteUrl cuts out the query,
 * DecodeEntities restores its ampersands, ParseFormQuery splits it into decoded pairs, and
 * repeated names are merged. Entities must go before the split, or "a=1&amp;b=2" would yield a
 * name "amp;b".
 */
#include "platform/text/LinkQuery.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/text/HtmlEntities.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Platform {

QueryParameters ParseLinkQuery(std::string_view link) {
  QueryParameters parameters;
  const auto query = QueryOfAbsoluteUrl(link);
  if (!query) return parameters;
  // Each folded name is looked up once, so a link with thousands of names stays cheap.
  std::unordered_map<std::string, QueryParameters::iterator> byFoldedName;
  for (auto& [name, value] : ParseFormQuery(DecodeEntities(*query))) {
    // Names differing in ASCII case are one parameter under its first spelling: "Id=1&id=2" gives
    // "Id" with "1,2".
    auto [known, isNew] = byFoldedName.try_emplace(ToLowerAscii(name));
    if (isNew) {
      known->second = parameters.emplace(std::move(name), std::move(value)).first;
    } else {
      known->second->second += ',';
      known->second->second += value;
    }
  }
  return parameters;
}

std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pieces;
  std::size_t start = 0;
  // A query ending in "&" leaves an empty last piece, which is skipped.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    // Escapes stand for UTF-8 bytes; ones that make no character read as U+FFFD, as a
    // decoder gives them, so an id never carries bytes that no text can hold.
    const auto decode = [](std::string_view part) { return ValidUtf8(PercentDecode(part, true)); };
    // Splits at the first "=", so "a=b=c" gives "a" and "b=c"; "=x" has no name and is dropped.
    // Decoding follows the split, so an escaped "%26" or "%3D" stays data.
    if (!piece.empty() && equals != 0 && equals != std::string_view::npos) {
      pieces.emplace_back(decode(piece.substr(0, equals)), decode(piece.substr(equals + 1)));
    } else if (!piece.empty() && equals == std::string_view::npos) {
      pieces.emplace_back(decode(piece), "");
    }
    start = end + 1;
  }
  return pieces;
}

namespace {

// Where the scheme's colon is, when the text starts with a scheme.
std::optional<std::size_t> SchemeEnd(std::string_view url) {
  const std::size_t colon = url.find(':');
  // The cast matters, as std::isalpha is undefined for negative char values.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return colon;
}

}  // namespace

std::string WithoutUserinfo(std::string_view link) {
  const auto colon = SchemeEnd(link);
  if (!colon || link.substr(*colon + 1, 2) != "//") return std::string(link);
  const std::size_t host = *colon + 3;
  // Bounds the search, so an "@" in the path or query is left alone.
  const std::size_t authorityEnd = std::min(link.find_first_of("/?#", host), link.size());
  const std::size_t at = link.substr(host, authorityEnd - host).rfind('@');
  if (at == std::string_view::npos) return std::string(link);
  return std::string(link.substr(0, host)) + std::string(link.substr(host + at + 1));
}

// None means no scheme; an empty view means no "?" before the fragment. The view points into
// `url`.
std::optional<std::string_view> QueryOfAbsoluteUrl(std::string_view url) {
  if (!SchemeEnd(url)) return std::nullopt;
  const std::size_t fragment = url.find('#');
  const std::string_view beforeFragment = url.substr(0, fragment);
  const std::size_t question = beforeFragment.find('?');
  if (question == std::string_view::npos) return std::string_view();
  return beforeFragment.substr(question + 1);
}

std::optional<float> ParseLinkSize(std::string_view text) {
  const auto value = TryParseFloat(text);
  // NaN would pass both comparisons, so finiteness is tested first. The upper limit itself is
  // allowed, zero is not.
  if (!value || !std::isfinite(*value) || *value <= 0 || *value > kMaxLinkSizeCentimetres) return std::nullopt;
  return value;
}

}  // namespace Pelmora::Platform
