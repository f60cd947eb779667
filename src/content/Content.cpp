#include "content/Content.h"

#include "platform/text/Regex.h"

namespace Pelmora {

std::string Content::StripTags(const std::optional<std::string>& text) {
  if (!text) return "";
  static const Platform::Regex tags("<.*?>");
  return tags.ReplaceAll(*text, "");
}

std::string Content::GetExtension() const {
  if (!src) return "";
  static const Platform::Regex extension(R"(\.(\w+)$)");
  auto match = extension.Search(*src);
  return match ? (*match)[1] : "";
}

}  // namespace Pelmora
