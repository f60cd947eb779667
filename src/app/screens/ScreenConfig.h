#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "messages/Dict.h"

namespace Pelmora {

// The settings the screens are built from: scene names, pages, language, the address templates
// and the shop's attribute names. "{shop}" in a page or template stands for the shop's base
// address, "{site}" for a WordPress site's.
struct ScreenSettings {
  std::string startScene = "Start";
  std::string contentScene = "Content";
  std::string browserScene = "Browser";
  std::string favouritesScene = "Favourites";
  std::string qrScene = "QR";
  Language language = Language::EN;
  // The name the start screen greets with; empty: the dictionary's.
  std::string shopName;
  std::string webPage = "{shop}/";
  std::string helpPage = "{shop}/help/";
  std::string productUrlTemplate = "{shop}/wp-json/wc/v3/products/{0}";
  std::string variationUrlTemplate = "{shop}/wp-json/wc/v3/products/{0}/variations/{1}";
  // The public Store API, read without an account: a product, and a variation by its own id.
  std::string storeProductUrlTemplate = "{shop}/wp-json/wc/store/v1/products/{0}";
  std::string wordpressMediaUrlTemplate = "{site}/wp-json/wp/v2/media/{0}";
  std::string wordpressPostUrlTemplate = "{site}/wp-json/wp/v2/posts/{0}";
  std::string heightAttribute = "Hoogte (cm)";
  std::string widthAttribute = "Breedte (cm)";
  bool allowDimensionsOverride = true;
  int failedTouchesBeforeWarning = 2;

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

// Which loader the content scene reads the artwork with.
enum class ContentLoader { Shop, WooCommerceStore, WordpressMedia, WordpressPost };
// The loader named "shop", "woocommerce-store", "wordpress-media" or "wordpress-post"; none for
// another name.
std::optional<ContentLoader> ParseContentLoader(std::string_view name);

// What the screens of a run are built from: the settings with the shop resolved, and what the
// host found for them (the accounts, the folders, the splash video).
struct ScreenConfig {
  ScreenSettings settings;
  std::string shop;  // base address, no trailing slash
  std::optional<ShopAccount> account;
  ContentLoader loader = ContentLoader::Shop;
  std::string site;  // a WordPress loader's site, no trailing slash
  std::optional<ShopAccount> siteAccount;
  std::filesystem::path galleryFolder;
  std::optional<std::filesystem::path> screenshotFile;
  std::filesystem::path splashVideo;
};

}  // namespace Pelmora
