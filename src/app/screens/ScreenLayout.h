#pragma once

#include "platform/core/Math.h"
#include "platform/ui/Widgets.h"

// Where every screen's parts sit, in one place. The screens are laid out on the reference
// screen of 1080 x 1920 points, counted from its bottom left corner, which the room and the
// window scale to the screen they have; the start scene's tiles follow the screen itself.
namespace Pelmora::ScreenLayout {

using Platform::Rect;
using Platform::Vector2;

inline constexpr Rect kFullScreen{0, 0, 1080, 1920};

// Shared by several screens.
inline constexpr float kLabelFont = 40;
inline constexpr float kSymbolFont = 80;         // the page arrows and the info button's "i"
inline constexpr Rect kBar{0, 1780, 1080, 140};  // along the top: Back, and the page's buttons
inline constexpr Rect kBarBack{20, 1795, 220, 110};
inline constexpr Rect kBarForward{840, 1795, 220, 110};
inline constexpr Rect kHint{90, 1620, 900, 130};  // one line of help above the bottom
inline constexpr Rect kMessagePanel{90, 1100, 900, 300};
inline constexpr Rect kMessageButton{440, 1126, 200, 100};

// A confirmation dialog: the dimmed screen, its box with the question in its upper part, and
// the answers along the box's bottom.
namespace Dialog {
inline constexpr Rect kBox{90, 760, 900, 420};
inline constexpr float kAnswersHeight = 150;  // the part of the box under the question
inline constexpr float kQuestionFont = 44;
inline constexpr Rect kYes{150, 800, 360, 120};
inline constexpr Rect kNo{570, 800, 360, 120};
}  // namespace Dialog

// The icons of the buttons, by their names in the host's icon theme.
namespace Icons {
inline constexpr const char* kShop = "web-browser-symbolic";
inline constexpr const char* kScanCode = "camera-web-symbolic";
inline constexpr const char* kFavourites = "starred-symbolic";
inline constexpr const char* kBack = "go-previous-symbolic";
inline constexpr const char* kForward = "go-next-symbolic";
inline constexpr const char* kInfo = "help-about-symbolic";
inline constexpr const char* kPhoto = "camera-photo-symbolic";
inline constexpr const char* kFavouriteOn = "starred-symbolic";
inline constexpr const char* kFavouriteOff = "non-starred-symbolic";
}  // namespace Icons

// The start scene: the shop's name and its welcome on a band along the top, how the app works
// on a card under it, and the ways in, a grid of square tiles, in the screen's lower part.
namespace Start {
inline constexpr Rect kHeader{0, 1260, 1080, 700};  // its top corners beyond the screen
inline constexpr Platform::Rgba kHeaderColour{0.13f, 0.22f, 0.27f, 1};
inline constexpr Rect kShopName{60, 1570, 960, 200};
inline constexpr float kShopNameFont = 104;
inline constexpr Rect kWelcome{90, 1320, 900, 230};
inline constexpr float kWelcomeFont = 46;
inline constexpr Rect kSteps{60, 600, 960, 500};
inline constexpr Platform::Rgba kStepsColour{0.27f, 0.36f, 0.41f, 1};
inline constexpr float kStepsTitleFont = 52;
inline constexpr float kStepFont = 44;
inline constexpr Platform::Rgba kTileColour{1, 1, 1, 1};
// A band of a fixed height along the foot: the tiles are as wide as the screen lets them be, and
// the band holds them whichever way it stands.
inline constexpr Vector2 kWaysAnchorMax{1, 0};
inline constexpr Vector2 kWaysOffsetMin{60, 20};
inline constexpr Vector2 kWaysOffsetMax{-60, 600};
inline constexpr Vector2 kTileSpacing{30, 30};
inline constexpr int kTileColumns = 3;
}  // namespace Start

// The favourites list: the bar on top, and under it rows that scroll, each a card with the
// preview, the title over the size, the button that opens it and the heart. A row's parts are
// placed from the row's bottom left; the list moves them to the row's place.
namespace Favourites {
inline constexpr Rect kList{0, 0, 1080, 1780};
inline constexpr float kRowHeight = 300;
inline constexpr Rect kCard{20, 10, 1040, 280};
inline constexpr Rect kPreview{40, 30, 240, 240};
inline constexpr Rect kTitle{290, 140, 420, 130};
inline constexpr Rect kSize{290, 30, 420, 100};
inline constexpr float kSizeFont = 34;
inline constexpr Rect kOpen{700, 100, 170, 100};
inline constexpr float kOpenFont = 36;
inline constexpr Rect kHeart{890, 85, 130, 130};
inline constexpr Rect kEmptyText{90, 860, 900, 200};
inline constexpr float kTitleFont = 48;
}  // namespace Favourites

// The QR screen without a camera's picture: why, over the whole screen.
namespace QR {
inline constexpr Platform::Rgba kNoCameraColour{0.2f, 0.2f, 0.22f, 1};
inline constexpr Rect kNoCameraText{90, 760, 900, 400};
inline constexpr float kNoCameraFont = 48;
}  // namespace QR

namespace Browser {
inline constexpr Rect kPage{0, 0, 1080, 1780};       // below the bar
inline constexpr Rect kProgress{0, 1780, 1080, 10};  // along the bar's foot, over no part of the page
inline constexpr Platform::Rgba kProgressColour{0.16f, 0.5f, 0.85f, 1};
}  // namespace Browser

// The AR view: the bar, the buttons along the bottom, the info panel above them and the
// loader in the middle.
namespace Content {
inline constexpr Rect kLoader{290, 880, 500, 160};  // the spinner at its left, its text beside it
inline constexpr Rect kLoaderSpinner{320, 900, 120, 120};
inline constexpr Rect kLoaderText{450, 880, 320, 160};
inline constexpr Rect kInfoPanel{40, 260, 1000, 440};
inline constexpr Rect kInfoButton{40, 40, 180, 180};
inline constexpr Rect kShutter{440, 40, 200, 200};
inline constexpr Rect kFavourite{860, 40, 180, 180};
inline constexpr float kFavouriteFont = 90;
// The size button in the bar, and the list it opens between the bar and the info panel.
inline constexpr Rect kSizeButton{600, 1795, 460, 110};
inline constexpr float kSizeButtonFont = 34;  // "Formaat: 100 × 150 cm" on one line
inline constexpr Rect kSizeList{40, 740, 1000, 1020};
inline constexpr Rect kSizeRows{70, 770, 940, 960};
inline constexpr Platform::Rgba kSizeListColour{0.08f, 0.08f, 0.1f, 0.96f};  // the wall barely shows through
inline constexpr float kSizeRowHeight = 100;
inline constexpr float kSizeRowGap = 12;
inline constexpr float kSizeFont = 40;
inline constexpr float kSizeMarkBorder = 8;  // the ring round the size on the wall
// More artworks: the bar's add button, the remove button between the shutter and the heart, and
// the favourites over the view below the bar.
inline constexpr Rect kAddButton{260, 1795, 320, 110};
inline constexpr Rect kRemoveButton{655, 70, 190, 120};
inline constexpr float kRemoveFont = 34;
inline constexpr Platform::Rgba kAddListColour{0.9f, 0.9f, 0.88f, 1};
}  // namespace Content

}  // namespace Pelmora::ScreenLayout
