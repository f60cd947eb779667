#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "messages/Dict.h"
#include "platform/core/Result.h"
#include "platform/desktop/gstreamer/GstCameraList.h"

namespace Pelmora::Runner {

// Every deployment setting the app leaves to whoever ships it: scene names, pages, language,
// the shop's address and the address templates derived from it, attribute names, folders.
// "{shop}" in a page or template stands for the shop's base address.
struct Settings {
  std::string startScene = "Start";
  std::string contentScene = "Content";
  std::string browserScene = "Browser";
  std::string favouritesScene = "Favourites";
  std::string qrScene = "QR";
  Language language = Language::EN;
  std::string webPage = "{shop}/";
  std::string helpPage = "{shop}/help/";
  std::string shop;  // empty: the embedded demo shop
  std::string productUrlTemplate = "{shop}/wp-json/wc/v3/products/{0}";
  std::string variationUrlTemplate = "{shop}/wp-json/wc/v3/products/{0}/variations/{1}";
  // A WordPress site's media item and post; "{site}" stands for the site's base address.
  std::string wordpressMediaUrlTemplate = "{site}/wp-json/wp/v2/media/{0}";
  std::string wordpressPostUrlTemplate = "{site}/wp-json/wp/v2/posts/{0}";
  std::string heightAttribute = "Hoogte (cm)";
  std::string widthAttribute = "Breedte (cm)";
  bool allowDimensionsOverride = true;
  int failedTouchesBeforeWarning = 2;
  std::string dataFolder;     // empty: $XDG_DATA_HOME/pelmora
  std::string galleryFolder;  // empty: $XDG_PICTURES_DIR/Pelmora
  std::string cacheFolder;    // empty: $XDG_CACHE_HOME/pelmora
  // A JSON file {"user": ..., "password": ...} readable by its owner only; the environment's
  // PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD win over it.
  std::string shopAccountFile;
  // Cameras of files (or webcams) in list order, before the webcams found on the machine;
  // relative file names count from the settings file's folder.
  std::vector<Platform::Desktop::CameraSetting> cameras;

  // Reads a settings file; keys it does not know are an error, so a typo never goes unseen.
  static std::optional<Settings> Load(const std::filesystem::path& file, std::string& error);
  static std::filesystem::path DefaultFile();

  // A page or template with "{shop}" replaced by the shop's base address (braces in the
  // address are doubled, so they stay literal in composite formatting).
  static std::string WithShop(const std::string& text, const std::string& shop, bool forComposite);
  // The same for "{site}", a WordPress site's base address.
  static std::string WithSite(const std::string& text, const std::string& site, bool forComposite);
};

struct ShopAccount {
  std::string user;
  std::string password;
};

// The shop account from the environment or the settings' account file; none when neither
// gives one; an error (without the file's content) when the file was refused.
Platform::Result<std::optional<ShopAccount>> LoadShopAccount(const Settings& settings);

// A WordPress site's account from PELMORA_SITE_USER and PELMORA_SITE_PASSWORD; none when they are
// not set, as published media and posts need none. The shop's account never goes to a site.
std::optional<ShopAccount> LoadSiteAccount();

}  // namespace Pelmora::Runner
