#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ScreenConfig.h"
#include "platform/core/Result.h"
#include "platform/desktop/CameraSetting.h"

namespace Pelmora::Host {

using CameraSetting = Platform::Desktop::CameraSetting;

// Every deployment setting the app leaves to whoever ships it: the screens' (scene names,
// pages, language, address templates, attribute names) and the host's (the shop's address,
// folders, the account file, the cameras).
struct Settings : ScreenSettings {
  std::string shop;  // empty: the embedded demo shop
  // What reads the artworks: the shop's REST API with its account, its public Store API, or a
  // WordPress site's media items or posts; a WordPress site's address (empty: the shop).
  ContentLoader loader = ContentLoader::Shop;
  std::string site;
  std::string dataFolder;     // empty: $XDG_DATA_HOME/pelmora
  std::string galleryFolder;  // empty: $XDG_PICTURES_DIR/Pelmora
  std::string cacheFolder;    // empty: $XDG_CACHE_HOME/pelmora
  // The embedded demo shop's port on 127.0.0.1, the same every run, so that the picture
  // addresses its favourites keep still answer at the next start; 0 takes a free one each run.
  // PELMORA_DEMO_SHOP_PORT wins over it (the tests, which run side by side, ask for 0).
  int demoShopPort = kDefaultDemoShopPort;
  static constexpr int kDefaultDemoShopPort = 28470;
  // A JSON file {"user": ..., "password": ...} readable by its owner only; the environment's
  // PELMORA_SHOP_USER and PELMORA_SHOP_PASSWORD win over it.
  std::string shopAccountFile;
  // Cameras of files (or webcams) in list order, before the webcams found on the machine;
  // relative file names count from the settings file's folder.
  std::vector<Platform::Desktop::CameraSetting> cameras;

  // Reads a settings file; keys it does not know are an error, so a typo never goes unseen.
  static Platform::Result<Settings> Load(const std::filesystem::path& file);
  static std::filesystem::path DefaultFile();
};

// The shop account from the environment or the settings' account file; none when neither
// gives one; an error (without the file's content) when the file was refused.
Platform::Result<std::optional<ShopAccount>> LoadShopAccount(const Settings& settings);

// The embedded demo shop's port: PELMORA_DEMO_SHOP_PORT when set, else the settings'; an error
// when the variable holds no port number.
Platform::Result<int> DemoShopPort(const Settings& settings);

// A WordPress site's account from PELMORA_SITE_USER and PELMORA_SITE_PASSWORD; none when they are
// not set, as published media and posts need none. The shop's account never goes to a site.
std::optional<ShopAccount> LoadSiteAccount();

}  // namespace Pelmora::Host
