#include "links/LinkController.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "app/Utils.h"
#include "messages/Dict.h"
#include "platform/Log.h"
#include "platform/TextFormat.h"

namespace Pelmora {

using Platform::Log;

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

void AppendUtf8(std::string& out, unsigned long codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// Character entity references as a web page writes them in a link: "&amp;", "&#38;",
// "&#x26;" and the other common named ones. Anything else stays as written.
std::string DecodeEntities(std::string_view text) {
  static const std::pair<const char*, const char*> kNamed[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                               {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t semicolon = text.find(';', i + 1);
    if (semicolon == std::string_view::npos || semicolon - i > 10) {
      out += text[i];
      continue;
    }
    const std::string_view name = text.substr(i + 1, semicolon - i - 1);
    bool decoded = false;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long codePoint = 0;
      bool valid = !digits.empty();
      for (char c : digits) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : hex && std::isxdigit(static_cast<unsigned char>(c))
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : -1;
        if (d < 0) valid = false;
        codePoint = codePoint * (hex ? 16 : 10) + static_cast<unsigned long>(std::max(d, 0));
        if (codePoint > 0x10FFFF) valid = false;
      }
      if (valid && codePoint > 0) {
        AppendUtf8(out, codePoint);
        decoded = true;
      }
    } else {
      for (const auto& [entity, value] : kNamed)
        if (name == entity) {
          out += value;
          decoded = true;
        }
    }
    if (decoded) {
      i = semicolon;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void LinkController::ResetProcessState() {
  IdParameter.reset();
  VariationIDParameter.reset();
  HeightParameter.reset();
  WidthParameter.reset();
}

void LinkController::OnCreate() {
  if (!IdParameter) IdParameter = idParameter;
  if (!VariationIDParameter) VariationIDParameter = variationIDParameter;
  if (!HeightParameter) HeightParameter = heightParameter;
  if (!WidthParameter) WidthParameter = widthParameter;
}

void LinkController::OnStart() {
  Platform::Handle<LinkController> self(this);
  deepLinks_ = Platform::DeepLinkReceiver::Subscribe([self](const Platform::QueryParameters& link) {
    if (self) self->DeepLinkActivated(link);
  });
  if (debugUrl && !debugUrl->empty()) HandleLink(ParseUrl(*debugUrl));
}

void LinkController::OnDestroy() {
  if (deepLinks_) Platform::DeepLinkReceiver::Unsubscribe(deepLinks_);
  deepLinks_ = {};
}

Platform::QueryParameters LinkController::ParseUrl(const std::string& url) {
  Platform::QueryParameters parameters;
  const auto query = Platform::QueryOfAbsoluteUrl(url);
  if (!query) return parameters;
  // Names are collected case-insensitively; the first spelling stays, values join with ",".
  std::vector<std::pair<std::string, std::string>> collected;
  for (auto& [name, value] : Platform::ParseFormQuery(DecodeEntities(*query))) {
    const std::string key = Lower(name);
    auto it = std::find_if(collected.begin(), collected.end(), [&](const auto& e) { return Lower(e.first) == key; });
    if (it == collected.end())
      collected.emplace_back(name, value);
    else
      it->second += "," + value;
  }
  for (auto& [name, value] : collected) parameters.emplace(name, value);
  return parameters;
}

void LinkController::HandleLink(const Platform::QueryParameters& parameters) {
  const auto idName = Utils::GetFirstDefined(IdParameter, idParameter, overrideGlobals);
  const auto variationName = Utils::GetFirstDefined(VariationIDParameter, variationIDParameter, overrideGlobals);
  const auto heightName = Utils::GetFirstDefined(HeightParameter, heightParameter, overrideGlobals);
  const auto widthName = Utils::GetFirstDefined(WidthParameter, widthParameter, overrideGlobals);
  auto lookup = [&](const std::optional<std::string>& name) -> std::optional<std::string> {
    if (!name) return std::nullopt;
    auto it = parameters.find(*name);
    return it == parameters.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const auto id = lookup(idName);
  const auto variationID = lookup(variationName);
  const auto height = lookup(heightName);
  const auto width = lookup(widthName);

  if (!id || id->empty()) {
    Log::Error("Missing id-parameter in query string. Cannot handle url.");
    Log::Error(idName.value_or("") + ": " + id.value_or("") + ", " + variationName.value_or("") + ": " +
               variationID.value_or("") + ", " + heightName.value_or("") + ": " + height.value_or("") + ", " +
               widthName.value_or("") + ": " + width.value_or(""));
    LinkError(Dict::Error::INVALID_URL);
    return;
  }
  const float heightMetres = Platform::ParseFloat(height) / 100;
  const float widthMetres = Platform::ParseFloat(width) / 100;
  if (appController) appController->GoToContent(id, variationID, heightMetres, widthMetres);
}

void LinkController::LinkError(const std::string& error) {
  if (appController) appController->SetError(error, false);
}

}  // namespace Pelmora
