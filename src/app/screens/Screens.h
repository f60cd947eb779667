#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/scene/Scene.h"
#include "runner/Settings.h"

namespace Pelmora::Runner {

// Which loader the content scene reads the artwork with.
enum class ContentLoader { Shop, WordpressMedia, WordpressPost };

// What the scenes of a run are built from: the settings with the shop resolved.
struct SceneConfig {
  Settings settings;
  std::string shop;  // base address, no trailing slash
  std::optional<ShopAccount> account;
  ContentLoader loader = ContentLoader::Shop;
  std::string site;  // a WordPress loader's site, no trailing slash
  std::optional<ShopAccount> siteAccount;
  std::filesystem::path galleryFolder;
  std::optional<std::filesystem::path> screenshotFile;
};

// The app's screens: the start scene (deep links arrive there, and its button leads to the
// favourites), the content (AR) scene, the browser scene and the favourites scene, under the
// names the settings give.
void AddAppScenes(Platform::SceneCatalogue& catalogue, const SceneConfig& config);

namespace SceneNames {
// The app's first scene: the splash video, which leads on to the start scene when it ends.
inline constexpr const char* kSplash = "Splash";
}  // namespace SceneNames

// Names of the objects a visitor (or the runner playing one) interacts with.
namespace SceneObjects {
inline constexpr const char* kScreenshotButton = "ScreenshotButton";
inline constexpr const char* kBackButton = "Back";
inline constexpr const char* kInfoPanel = "InfoPanel";
inline constexpr const char* kCapturer = "Screenshots";
inline constexpr const char* kWaysIn = "WaysIn";
inline constexpr const char* kFavouritesButton = "FavouritesButton";
inline constexpr const char* kWebPageButton = "WebPageButton";
inline constexpr const char* kQRButton = "QRButton";
inline constexpr const char* kWebView = "WebView";
inline constexpr const char* kQRDecoder = "QRDecoder";
inline constexpr const char* kQRPreview = "Preview";
}  // namespace SceneObjects

}  // namespace Pelmora::Runner
