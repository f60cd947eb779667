#include "content/Content.h"

#include <string_view>

#include "platform/text/Regex.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {
namespace {

// The text with every script and style element cut out, its tags with it: their text is code,
// never words of a title. An element left open runs to the end. Tags are found as StripTags
// finds them, on one line.
std::string WithoutScripts(const std::string& text) {
  const std::string lower = Platform::ToLowerAscii(text);
  std::string out;
  std::size_t kept = 0;
  for (std::size_t at = lower.find('<'); at != std::string::npos; at = lower.find('<', at + 1)) {
    std::string_view name;
    for (const std::string_view element : {"script", "style"})
      if (lower.compare(at + 1, element.size(), element) == 0) name = element;
    const std::size_t after = at + 1 + name.size();
    if (name.empty() || (after < lower.size() && lower.find_first_of(">/ \t\f", after) != after)) continue;
    const std::size_t open = lower.find_first_of(">\r\n", after);
    if (open == std::string::npos || lower[open] != '>') continue;
    out.append(text, kept, at - kept);
    const std::size_t close = lower.find("</" + std::string(name), open);
    if (close == std::string::npos) return out;
    const std::size_t end = lower.find_first_of(">\r\n", close);
    kept = end != std::string::npos && lower[end] == '>' ? end + 1 : close + 2 + name.size();
    at = kept - 1;
  }
  out.append(text, kept);
  return out;
}

}  // namespace

std::string Content::StripTags(const std::optional<std::string>& text) {
  if (!text) return "";
  static const Platform::Regex tags("<.*?>");
  return tags.ReplaceAll(WithoutScripts(*text), "");
}

std::string Content::GetExtension() const {
  if (!src) return "";
  static const Platform::Regex extension(R"(\.(\w+)$)");
  auto match = extension.Search(*src);
  return match ? (*match)[1] : "";
}

}  // namespace Pelmora
