/*
 * Fills base addresses into page and address templates and maps loader names to their enum values.
 */
#include "app/screens/ScreenConfig.h"

namespace Pelmora {

namespace {
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, or replacing "{" with "{{" would never end: a
  // match at 0 continues from 2. An empty from would match everywhere, so callers pass a real one.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string WithBase(const std::string& text, const std::string& placeholder, std::string base, bool forComposite) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  // The base is escaped before it goes in, so the template's own {0} stays a placeholder.
  if (forComposite) base = Replace(Replace(base, "{", "{{"), "}", "}}");
  return Replace(text, placeholder, base);
}
}  // namespace

std::string ScreenSettings::WithShop(const std::string& text, const std::string& shop, bool forComposite) {
  return WithBase(text, "{shop}", shop, forComposite);
}

std::string ScreenSettings::WithSite(const std::string& text, const std::string& site, bool forComposite) {
  return WithBase(text, "{site}", site, forComposite);
}

// The match is exact, upper and lower case included.
std::optional<ContentLoader> ParseContentLoader(std::string_view name) {
  if (name == "shop") return ContentLoader::Shop;
  if (name == "woocommerce-store") return ContentLoader::WooCommerceStore;
  if (name == "wordpress-media") return ContentLoader::WordpressMedia;
  if (name == "wordpress-post") return ContentLoader::WordpressPost;
  return std::nullopt;
}

}  // namespace Pelmora
