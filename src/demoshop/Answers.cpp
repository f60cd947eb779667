/*
 * Looks up request values and builds the routes' answers; error answers and JSON values are both
 * turned into text before the one function that sets the JSON content type.
 */
#include "demoshop/Answers.h"

namespace Pelmora::Demo {

namespace {

template <class Map>
std::optional<std::string> First(const Map& map, const std::string& key) {
  // A key that is present with an empty value gives an empty text, not nullopt.
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<std::string> ShopRequest::Param(const std::string& name) const { return First(params, name); }

std::optional<std::string> ShopRequest::Header(const std::string& lowerCaseName) const {
  return First(headers, lowerCaseName);
}

ShopAnswer JsonAnswer(int status, const ShopJson& body) { return JsonAnswer(status, body.dump(-1, ' ', true)); }

ShopAnswer JsonAnswer(int status, std::string body) {
  return ShopAnswer{status, "application/json; charset=UTF-8", std::move(body), {}};
}

ShopAnswer ErrorAnswer(int status, const std::string& code, const std::string& message, ShopJson params) {
  ShopJson body;
  body["code"] = code;
  body["message"] = message;
  body["data"]["status"] = status;
  // A null, the default, leaves the key out.
  if (!params.is_null()) body["data"]["params"] = std::move(params);
  return JsonAnswer(status, body);
}

ShopAnswer HtmlAnswer(int status, std::string html) {
  return ShopAnswer{status, "text/html; charset=UTF-8", std::move(html), {}};
}

}  // namespace Pelmora::Demo
