#pragma once

#include "app/screens/ScreenConfig.h"
#include "platform/scene/Scene.h"

namespace Pelmora {

// The app's screens: the splash, the start scene (deep links arrive there, and its tiles lead
// to the site, the QR scanner and the favourites), the content (AR) scene, the browser scene,
// the QR scene and the favourites scene, under the names the settings give.
void AddAppScenes(Platform::SceneCatalogue& catalogue, const ScreenConfig& config);

namespace SceneNames {
// The app's first scene: the splash video, which leads on to the start scene when it ends.
inline constexpr const char* kSplash = "Splash";
}  // namespace SceneNames

// Names of the objects a visitor (or a host playing one) interacts with.
namespace SceneObjects {
inline constexpr const char* kScreenshotButton = "ScreenshotButton";
inline constexpr const char* kBackButton = "Back";
inline constexpr const char* kInfoPanel = "InfoPanel";
inline constexpr const char* kInfoButton = "InfoButton";
inline constexpr const char* kCapturer = "Screenshots";
inline constexpr const char* kWelcome = "Welcome";  // the start scene's greeting: the shop's name and a line
inline constexpr const char* kShopName = "ShopName";
inline constexpr const char* kWelcomeLine = "WelcomeLine";
inline constexpr const char* kSteps = "Steps";
inline constexpr const char* kWaysIn = "WaysIn";
inline constexpr const char* kFavouritesButton = "FavouritesButton";
inline constexpr const char* kWebPageButton = "WebPageButton";
inline constexpr const char* kQRButton = "QRButton";
inline constexpr const char* kWebView = "WebView";
inline constexpr const char* kProgress = "Progress";
inline constexpr const char* kQRDecoder = "QRDecoder";
inline constexpr const char* kQRPreview = "Preview";
inline constexpr const char* kNoCamera = "NoCamera";
inline constexpr const char* kLoader = "Loader";
inline constexpr const char* kInstructions = "Instructions";
inline constexpr const char* kInputShield = "InputShield";  // over the screen while a screenshot is taken
inline constexpr const char* kTopBar = "TopBar";
inline constexpr const char* kHint = "Hint";
inline constexpr const char* kText = "Text";
// The AR view's buttons that add an artwork to the wall (opening the favourites over the view)
// and take the selected one off.
inline constexpr const char* kAddArtworkButton = "AddArtwork";
inline constexpr const char* kAddArtworkList = "AddArtworkList";
inline constexpr const char* kRemoveArtworkButton = "RemoveArtwork";
}  // namespace SceneObjects

}  // namespace Pelmora
