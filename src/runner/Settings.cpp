/*
 * Reads the settings from a JSON file, puts shop and site addresses into text templates, and finds
 * the accounts to sign in with. Load fills a fresh Settings key by key and stops at the first bad
 * key, so a caller gets either a complete Settings or an error text. WithShop and WithSite share
 * one helper that trims and escapes the address before inserting it. Both accounts come from
 * environment variables first; the shop account can also come from a file named in the settings,
 * so its lookup needs loaded settings.
 */
#include "runner/Settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "runner/Assets.h"

namespace Pelmora::Runner {

namespace {
// Matching is exact: "en" gives nullopt, which Load turns into an error.
std::optional<Language> ParseLanguage(const std::string& text) {
  if (text == "EN") return Language::EN;
  if (text == "NL") return Language::NL;
  if (text == "Default") return Language::Default;
  return std::nullopt;
}

// The search resumes after the inserted text, not at it. Turning "{" into "{{" would otherwise
// find the new brace again and never end. `from` must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
}  // namespace

std::filesystem::path Settings::DefaultFile() { return AssetFolder() / "pelmora.json"; }

std::optional<Settings> Settings::Load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "Cannot read the settings file " + file.string() + ".";
    return std::nullopt;
  }
  // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
  // test handles together with valid JSON that is no object.
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    error = "The settings file " + file.string() + " is not a JSON object.";
    return std::nullopt;
  }
  Settings s;
  struct TextSetting {
    const char* key;
    std::string* value;
  };
  // Each entry ties a key to the field of `s` it fills, so a new text setting needs just one more
  // line here. A key absent from the file leaves its field at the default.
  const TextSetting texts[] = {
      {"startScene", &s.startScene},
      {"contentScene", &s.contentScene},
      {"browserScene", &s.browserScene},
      {"favouritesScene", &s.favouritesScene},
      {"qrScene", &s.qrScene},
      {"webPage", &s.webPage},
      {"helpPage", &s.helpPage},
      {"shop", &s.shop},
      {"productUrlTemplate", &s.productUrlTemplate},
      {"variationUrlTemplate", &s.variationUrlTemplate},
      {"wordpressMediaUrlTemplate", &s.wordpressMediaUrlTemplate},
      {"wordpressPostUrlTemplate", &s.wordpressPostUrlTemplate},
      {"heightAttribute", &s.heightAttribute},
      {"widthAttribute", &s.widthAttribute},
      {"dataFolder", &s.dataFolder},
      {"galleryFolder", &s.galleryFolder},
      {"cacheFolder", &s.cacheFolder},
      {"shopAccountFile", &s.shopAccountFile},
  };
  for (auto& [key, value] : document.items()) {
    bool known = false;
    for (const auto& t : texts) {
      if (key != t.key) continue;
      known = true;
      if (!value.is_string()) {
        error = "Setting '" + key + "' must be a text.";
        return std::nullopt;
      }
      *t.value = value.get<std::string>();
    }
    if (known) continue;
    if (key == "language") {
      // A value that is not a string becomes nullopt too, so a wrong type and an unknown name
      // share one message.
      auto language = value.is_string() ? ParseLanguage(value.get<std::string>()) : std::nullopt;
      if (!language) {
        error = "Setting 'language' must be \"EN\", \"NL\" or \"Default\".";
        return std::nullopt;
      }
      s.language = *language;
    } else if (key == "allowDimensionsOverride" && value.is_boolean()) {
      s.allowDimensionsOverride = value.get<bool>();
    } else if (key == "failedTouchesBeforeWarning" && value.is_number_integer()) {
      s.failedTouchesBeforeWarning = value.get<int>();
    } else if (key.rfind("_", 0) == 0) {
      // Keys starting with an underscore are comments.
    } else {
      // The tests above check key and type together, so a known key with the wrong type also ends
      // here: "allowDimensionsOverride": "yes" fails is_boolean and is reported as mistyped.
      error = "Unknown or mistyped setting '" + key + "' in " + file.string() + ".";
      return std::nullopt;
    }
  }
  return s;
}

namespace {
// Trailing slashes go because the templates supply their own: "base//" in "{shop}/item" gives
// "base/item".
std::string WithBase(const std::string& text, const std::string& placeholder, std::string base, bool forComposite) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  // In a composite format string a literal brace is written twice. Only the base is escaped, so
  // the template's own placeholders survive: base "a{b}" in "{shop}/{0}" gives "a{{b}}/{0}".
  if (forComposite) base = Replace(Replace(base, "{", "{{"), "}", "}}");
  return Replace(text, placeholder, base);
}
}  // namespace

std::string Settings::WithShop(const std::string& text, const std::string& shop, bool forComposite) {
  return WithBase(text, "{shop}", shop, forComposite);
}

std::string Settings::WithSite(const std::string& text, const std::string& site, bool forComposite) {
  return WithBase(text, "{site}", site, forComposite);
}

// An unset and an empty user both mean no account; a user without a password gets an empty one.
std::optional<ShopAccount> LoadSiteAccount() {
  const char* user = std::getenv("PELMORA_SITE_USER");
  const char* password = std::getenv("PELMORA_SITE_PASSWORD");
  if (!user || !*user) return std::nullopt;
  return ShopAccount{user, password ? password : ""};
}

// Has three outcomes: an account, an empty optional when none is configured, and an error when a
// file is named but cannot be used. A user in the environment wins, and the file is then not
// looked at.
Platform::Result<std::optional<ShopAccount>> LoadShopAccount(const Settings& settings) {
  const char* user = std::getenv("PELMORA_SHOP_USER");
  const char* password = std::getenv("PELMORA_SHOP_PASSWORD");
  if (user && *user) return std::optional<ShopAccount>(ShopAccount{user, password ? password : ""});
  if (settings.shopAccountFile.empty()) return std::optional<ShopAccount>();

  struct stat info {};
  if (stat(settings.shopAccountFile.c_str(), &info) != 0) {
    return Platform::Unexpected("Cannot read the shop account file " + settings.shopAccountFile + ".");
  }
  // Any permission bit for group or others refuses the file: mode 0600 leaves 0 under the mask,
  // while 0640 leaves 040.
  if ((info.st_mode & 077) != 0) {
    return Platform::Unexpected(
        "The shop account file " + settings.shopAccountFile +
        " can be read by others than its owner; make it readable by its owner only (chmod 600).");
  }
  std::ifstream in(settings.shopAccountFile);
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  // The object test must come before value(), which throws on any other JSON type.
  if (document.is_discarded() || !document.is_object() || !document.value("user", nlohmann::json()).is_string()) {
    return Platform::Unexpected("The shop account file " + settings.shopAccountFile +
                                " must hold {\"user\": ..., \"password\": ...}.");
  }
  ShopAccount account;
  account.user = document["user"].get<std::string>();
  // The password is optional: when it is absent or not a string, the account keeps its default.
  if (document.contains("password") && document["password"].is_string())
    account.password = document["password"].get<std::string>();
  return std::optional<ShopAccount>(std::move(account));
}

}  // namespace Pelmora::Runner
