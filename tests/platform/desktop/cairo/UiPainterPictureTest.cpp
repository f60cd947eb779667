#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/desktop/cairo/UiPainter.h"
#include "platform/ui/Widgets.h"
#include "support/PictureFiles.h"

namespace Pelmora::Platform::Desktop {
namespace {

using Testing::kBottomLeft;
using Testing::kBottomRight;
using Testing::kTopLeft;
using Testing::kTopRight;
using Testing::Rgba;

constexpr Vector2 kScreen{1080, 1920};

// A raw image over the whole screen showing a picture of four coloured quadrants, painted at
// half size.
class UiPainterPictureTest : public Testing::AppTest {
 protected:
  UiPainterPictureTest() {
    engine.Catalogue().Add("Preview", [this](Scene& scene) {
      auto& object = scene.CreateRoot("Background");
      auto& image = object.AddComponent<RawImage>();
      image.screenRect = Rect{0, 0, kScreen.x, kScreen.y};
      image.texture = picture;
    });
    engine.LoadScene("Preview");
    engine.Step();
  }
  Object& Background() { return *engine.CurrentScene()->Find("Background"); }
  void Paint() {
    image.Resize(static_cast<int>(kScreen.x / 2), static_cast<int>(kScreen.y / 2));
    std::fill(image.pixels.begin(), image.pixels.end(), 0xff000000);
    painter.Paint(*engine.CurrentScene(), kScreen, image);
  }
  // The colour at a point of the half-size picture, counted from its top left.
  Rgba At(int x, int y) const {
    const std::uint32_t argb = image.At(x, y);
    return {std::uint8_t(argb >> 16), std::uint8_t(argb >> 8), std::uint8_t(argb), std::uint8_t(argb >> 24)};
  }

  std::shared_ptr<Texture> picture = std::make_shared<Texture>(Testing::Quadrants(160, 90));
  UiPainter painter;
  ArgbImage image;
};

TEST_F(UiPainterPictureTest, APreviewIsFittedAtItsRatioThenTurnedAndFlippedAsItsObjectSays) {
  struct Case {
    const char* what;
    float zDegrees;
    Vector3 scale;
    // The picture's quadrants as they show: top left, top right, bottom left, bottom right.
    Rgba shows[4];
    // Half its drawn size in the half-size picture, across and down.
    int halfWidth, halfHeight;
  } cases[] = {
      {"upright", 0, {1, 1, 1}, {kTopLeft, kTopRight, kBottomLeft, kBottomRight}, 270, 152},
      // A camera that reports 90 degrees is turned by -90: a quarter clockwise on the screen,
      // where the picture fits at its turned aspect (9:16, the screen's own), so it fills it.
      {"turned by -90", -90, {1, 1, 1}, {kBottomLeft, kTopLeft, kBottomRight, kTopRight}, 270, 480},
      {"turned by 90", 90, {1, 1, 1}, {kTopRight, kBottomRight, kTopLeft, kBottomLeft}, 270, 480},
      {"mirrored", 0, {1, -1, 1}, {kBottomLeft, kBottomRight, kTopLeft, kTopRight}, 270, 152},
  };
  auto& fit = Background().AddComponent<AspectRatioFitter>();
  fit.mode = AspectRatioFitter::Mode::FitInParent;
  fit.aspectRatio = 160.0f / 90.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Background().localRotation = Quaternion::Euler(0, 0, c.zDegrees);
    Background().localScale = c.scale;
    Paint();
    const int cx = image.width / 2, cy = image.height / 2;
    const int dx = c.halfWidth / 2, dy = c.halfHeight / 2;
    EXPECT_TRUE(Testing::Near(At(cx - dx, cy - dy), c.shows[0], 8));
    EXPECT_TRUE(Testing::Near(At(cx + dx, cy - dy), c.shows[1], 8));
    EXPECT_TRUE(Testing::Near(At(cx - dx, cy + dy), c.shows[2], 8));
    EXPECT_TRUE(Testing::Near(At(cx + dx, cy + dy), c.shows[3], 8));
    // Just outside the drawn picture the screen is untouched; just inside, it is the picture's.
    if (c.halfHeight + 3 <= cy) {
      EXPECT_EQ(At(cx, cy - c.halfHeight - 3), (Rgba{0, 0, 0, 255}));
    }
    if (c.halfWidth + 3 <= cx) {
      EXPECT_EQ(At(cx - c.halfWidth - 3, cy), (Rgba{0, 0, 0, 255}));
    }
    EXPECT_NE(At(cx - c.halfWidth + 2, cy - c.halfHeight + 2), (Rgba{0, 0, 0, 255}));
  }
}

TEST_F(UiPainterPictureTest, AnEnvelopingFitterCoversTheWholeScreenWithThePicturesMiddle) {
  auto& fit = Background().AddComponent<AspectRatioFitter>();
  fit.mode = AspectRatioFitter::Mode::EnvelopeParent;
  fit.aspectRatio = 160.0f / 90.0f;
  Paint();
  // (A texel of the picture is 21 screen pixels: its outer half blends with what lies beyond.)
  const int right = image.width - 13, bottom = image.height - 13;
  EXPECT_TRUE(Testing::Near(At(12, 12), kTopLeft, 8));
  EXPECT_TRUE(Testing::Near(At(right, 12), kTopRight, 8));
  EXPECT_TRUE(Testing::Near(At(12, bottom), kBottomLeft, 8));
  EXPECT_TRUE(Testing::Near(At(right, bottom), kBottomRight, 8));
}

TEST_F(UiPainterPictureTest, APictureReplacedInPlaceIsPaintedAnew) {
  Paint();
  EXPECT_TRUE(Testing::Near(At(image.width / 4, image.height / 2 - 10), kTopLeft, 8));
  // The next camera picture: the same texture, other pixels, a new version.
  picture->rgba.assign(picture->rgba.size(), 255);
  ++picture->version;
  Paint();
  EXPECT_EQ(At(image.width / 4, image.height / 2 - 10), (Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
