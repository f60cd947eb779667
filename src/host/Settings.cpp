/*
 * Turns a JSON settings file into a Settings value and works out the accounts and the port that
 * the environment may override. Load starts from the members' defaults, walks the file's keys once
 * and stops at the first one it refuses, so a caller gets a whole Settings or an error, not a
 * half-filled one. Each entry of "cameras" goes through ReadCamera. DemoShopPort and
 * LoadShopAccount take the loaded Settings and look at the environment first, while
 * LoadSiteAccount knows the environment alone.
 */
#include "host/Settings.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/Assets.h"

namespace Pelmora::Host {

namespace {
// The match is exact, case included: "en" gives none, which Load reports as an error instead of
// falling back to Default.
std::optional<Language> ParseLanguage(const std::string& text) {
  if (text == "EN") return Language::EN;
  if (text == "NL") return Language::NL;
  if (text == "Default") return Language::Default;
  return std::nullopt;
}

// One entry of "cameras".
Platform::Result<Platform::Desktop::CameraSetting> ReadCamera(const nlohmann::json& entry, std::size_t index,
                                                              const std::filesystem::path& folder) {
  Platform::Desktop::CameraSetting camera;
  // Counted from 1 for the reader of the message, so index 0 is "camera 1". `fail` holds this text
  // by reference: once the name is added below, later messages say "camera 1 ('Hall')".
  std::string which = "camera " + std::to_string(index + 1);
  auto fail = [&](const std::string& why) -> Platform::Result<Platform::Desktop::CameraSetting> {
    return Platform::Unexpected("Setting 'cameras': " + which + ": " + why);
  };
  if (!entry.is_object()) return fail("must be an object with a \"name\" and \"files\" or a \"device\".");
  // `contains` has to come before `[]`, because looking up a missing key in a const JSON object is
  // undefined.
  if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty())
    return fail("needs a \"name\" text that is not empty.");
  camera.name = entry["name"].get<std::string>();
  which += " ('" + camera.name + "')";
  for (auto& [key, value] : entry.items()) {
    // rfind with position 0 can only match at the very start, so this skips keys that begin with
    // an underscore. The name was read before the loop.
    if (key == "name" || key.rfind("_", 0) == 0) continue;
    if (key == "files") {
      if (!value.is_array() || value.empty()) return fail("'files' must be a list of file names, not empty.");
      for (const auto& file : value) {
        if (!file.is_string() || file.get<std::string>().empty()) return fail("'files' must hold file names.");
        std::filesystem::path path = file.get<std::string>();
        // With the folder "/srv/shop", "wall.jpg" becomes "/srv/shop/wall.jpg"; an absolute path
        // stays as it is.
        if (path.is_relative()) path = folder / path;
        // The overload with an error code does not throw when the lookup fails; it returns false,
        // which ends in the same message as a missing file.
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(path, ignored))
          return fail("the file " + path.string() + " is not there.");
        camera.files.push_back(path.string());
      }
    } else if (key == "device") {
      if (!value.is_string() || value.get<std::string>().empty())
        return fail("'device' must be a device node, such as /dev/video0.");
      camera.device = value.get<std::string>();
    } else if (key == "frontFacing" || key == "verticallyMirrored") {
      if (!value.is_boolean()) return fail("'" + key + "' must be true or false.");
      (key == "frontFacing" ? camera.frontFacing : camera.verticallyMirrored) = value.get<bool>();
    } else if (key == "rotation") {
      // Anything but an integer becomes -1, which is none of the four angles, so one test refuses
      // both wrong types and wrong numbers. 90.0 is a float in JSON and is refused too.
      const int degrees = value.is_number_integer() ? value.get<int>() : -1;
      if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return fail("'rotation' must be 0, 90, 180 or 270 (degrees).");
      camera.rotation = degrees;
    } else {
      return fail("unknown key '" + key + "'.");
    }
  }
  // Checked after the loop because the keys come in any order. The two sides are equal when both
  // sources are given (false, false) or neither is (true, true); they differ only with exactly
  // one.
  if (camera.files.empty() == !camera.device.has_value())
    return fail("needs either \"files\" or a \"device\", not both.");
  return camera;
}

}  // namespace

std::filesystem::path Settings::DefaultFile() { return AssetFolder() / "pelmora.json"; }

// Any error gives up the whole load. A key that the file leaves out keeps the member's default.
Platform::Result<Settings> Settings::Load(const std::filesystem::path& file) {
  using Platform::Unexpected;
  std::ifstream in(file);
  if (!in) {
    return Unexpected("Cannot read the settings file " + file.string() + ".");
  }
  // The last argument turns exceptions off: a syntax error comes back as a discarded value, tested
  // on the next line.
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    return Unexpected("The settings file " + file.string() + " is not a JSON object.");
  }
  Settings s;
  struct TextSetting {
    const char* key;
    std::string* value;
  };
  // Each row ties a key to a member of the local `s`, so the loop below writes straight into the
  // result. A further plain text setting needs only a row here; other types need a branch of their
  // own.
  const TextSetting texts[] = {
      {"startScene", &s.startScene},
      {"contentScene", &s.contentScene},
      {"browserScene", &s.browserScene},
      {"favouritesScene", &s.favouritesScene},
      {"qrScene", &s.qrScene},
      {"webPage", &s.webPage},
      {"helpPage", &s.helpPage},
      {"shopName", &s.shopName},
      {"shop", &s.shop},
      {"site", &s.site},
      {"productUrlTemplate", &s.productUrlTemplate},
      {"variationUrlTemplate", &s.variationUrlTemplate},
      {"storeProductUrlTemplate", &s.storeProductUrlTemplate},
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
    // Tells the outer loop that the table took the key, as the `continue` inside the inner loop
    // only moves on to the next row.
    bool known = false;
    for (const auto& t : texts) {
      if (key != t.key) continue;
      known = true;
      if (!value.is_string()) {
        return Unexpected("Setting '" + key + "' must be a text.");
      }
      *t.value = value.get<std::string>();
    }
    if (known) continue;
    if (key == "language") {
      auto language = value.is_string() ? ParseLanguage(value.get<std::string>()) : std::nullopt;
      if (!language) {
        return Unexpected("Setting 'language' must be \"EN\", \"NL\" or \"Default\".");
      }
      s.language = *language;
    } else if (key == "loader") {
      auto loader = value.is_string() ? ParseContentLoader(value.get<std::string>()) : std::nullopt;
      if (!loader) {
        return Unexpected(
            "Setting 'loader' must be \"shop\", \"woocommerce-store\", \"wordpress-media\" or \"wordpress-post\".");
      }
      s.loader = *loader;
    } else if (key == "allowDimensionsOverride" && value.is_boolean()) {
      // The type is part of this branch's condition, so a value of another type falls through to
      // the last branch; hence "or mistyped" in its message. The same holds for the next key.
      s.allowDimensionsOverride = value.get<bool>();
    } else if (key == "failedTouchesBeforeWarning" && value.is_number_integer()) {
      s.failedTouchesBeforeWarning = value.get<int>();
    } else if (key == "demoShopPort") {
      // Read as 64 bits so that a large number meets the range check as it is: 4294995766 cut to
      // 32 bits would pass as 28470. What is not an integer becomes -1 and fails the same check.
      const auto port = value.is_number_integer() ? value.get<std::int64_t>() : -1;
      if (port < 0 || port > 65535) return Unexpected("Setting 'demoShopPort' must be a number from 0 to 65535.");
      s.demoShopPort = static_cast<int>(port);
    } else if (key == "cameras") {
      if (!value.is_array()) {
        return Unexpected("Setting 'cameras' must be a list of cameras.");
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        auto camera = ReadCamera(value[i], i, file.parent_path());
        if (!camera) return Unexpected(camera.error());
        // Compares with the cameras accepted so far, which covers every pair once by the end of
        // the list. Names therefore stay unique in a loaded Settings.
        for (const auto& other : s.cameras)
          if (other.name == camera->name)
            return Unexpected("Setting 'cameras': two cameras are named '" + camera->name + "'.");
        // Moved only after the check above, whose message still needs the name.
        s.cameras.push_back(std::move(*camera));
      }
    } else if (key.rfind("_", 0) == 0) {
      // Keys starting with an underscore are comments.
    } else {
      return Unexpected("Unknown or mistyped setting '" + key + "' in " + file.string() + ".");
    }
  }
  return s;
}

// An unset or empty variable leaves the choice to the settings. A variable that is set but wrong
// is an error, not a reason to fall back.
Platform::Result<int> DemoShopPort(const Settings& settings) {
  const char* text = std::getenv("PELMORA_DEMO_SHOP_PORT");
  if (!text || !*text) return settings.demoShopPort;
  int port = -1;
  const char* end = text + std::strlen(text);
  // from_chars stops at the first character that does not fit, so `at` must have reached the end:
  // "80a" stops at the "a" and is refused. A leading space or a number too large for an int sets
  // `ec`, and 70000 fails the range.
  if (auto [at, ec] = std::from_chars(text, end, port); ec != std::errc() || at != end || port < 0 || port > 65535)
    return Platform::Unexpected("PELMORA_DEMO_SHOP_PORT must be a number from 0 to 65535.");
  return port;
}

// The user name decides: without one there is no account, even if a password is set. An unset
// password becomes an empty one, as a string cannot be built from a null pointer.
std::optional<ShopAccount> LoadSiteAccount() {
  const char* user = std::getenv("PELMORA_SITE_USER");
  const char* password = std::getenv("PELMORA_SITE_PASSWORD");
  if (!user || !*user) return std::nullopt;
  return ShopAccount{user, password ? password : ""};
}

// Has three outcomes: an account, a success that holds none, and an error. A user name in the
// environment returns before the file is looked at, so the file's state does not matter then.
Platform::Result<std::optional<ShopAccount>> LoadShopAccount(const Settings& settings) {
  const char* user = std::getenv("PELMORA_SHOP_USER");
  const char* password = std::getenv("PELMORA_SHOP_PASSWORD");
  if (user && *user) return std::optional<ShopAccount>(ShopAccount{user, password ? password : ""});
  if (settings.shopAccountFile.empty()) return std::optional<ShopAccount>();

  struct stat info {};
  if (stat(settings.shopAccountFile.c_str(), &info) != 0) {
    return Platform::Unexpected("Cannot read the shop account file " + settings.shopAccountFile + ".");
  }
  // The mask covers the permission bits of the group and of others: mode 0640 leaves 040 and is
  // refused, 0600 leaves 0. This comes before the file is opened, so a refused file is not read.
  if ((info.st_mode & 077) != 0) {
    return Platform::Unexpected(
        "The shop account file " + settings.shopAccountFile +
        " can be read by others than its owner; make it readable by its owner only (chmod 600).");
  }
  std::ifstream in(settings.shopAccountFile);
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  // A missing "user" yields the null default, which is not a string, so absent and mistyped names
  // fail alike. The object test must stand before `value`, which throws on anything else.
  if (document.is_discarded() || !document.is_object() || !document.value("user", nlohmann::json()).is_string()) {
    return Platform::Unexpected("The shop account file " + settings.shopAccountFile +
                                " must hold {\"user\": ..., \"password\": ...}.");
  }
  ShopAccount account;
  account.user = document["user"].get<std::string>();
  // Unlike the user name, a missing or mistyped password is no error; the member then keeps its
  // initial value.
  if (document.contains("password") && document["password"].is_string())
    account.password = document["password"].get<std::string>();
  return std::optional<ShopAccount>(std::move(account));
}

}  // namespace Pelmora::Host
