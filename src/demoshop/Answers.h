#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Pelmora::Demo {

using ShopJson = nlohmann::ordered_json;

// One request as the shop's routes see it, apart from any connection.
struct ShopRequest {
  std::string method;  // "GET", "POST"...
  std::string path;    // without the query
  std::multimap<std::string, std::string> params;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::vector<std::string> matches;                 // what the route's pattern captured

  // The first value of a query parameter or header, by its name.
  std::optional<std::string> Param(const std::string& name) const;
  std::optional<std::string> Header(const std::string& lowerCaseName) const;
};

// The answer to one request.
struct ShopAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// JSON escaped to ASCII, as WordPress writes its answers.
ShopAnswer JsonAnswer(int status, const ShopJson& body);
ShopAnswer JsonAnswer(int status, std::string body);
// An error in the REST API's shape: {"code", "message", "data": {"status", "params"}}.
ShopAnswer ErrorAnswer(int status, const std::string& code, const std::string& message, ShopJson params = nullptr);
ShopAnswer HtmlAnswer(int status, std::string html);

}  // namespace Pelmora::Demo
