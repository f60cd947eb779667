#include <gtest/gtest.h>

#include "platform/desktop/room/RoomRenderer.h"
#include "support/CaptureScene.h"

namespace Pelmora::Testing {
namespace {

using Platform::Desktop::RgbImage;

const Rgb kVivid{230, 20, 160};
const Rgb kGreen{20, 200, 60};

class RoomRendererTest : public CaptureTest {};

TEST_F(RoomRendererTest, ASeventyCentimetreArtworkAtTheCentreTapIsDrawnAtItsRealSizeAroundTheScreenCentre) {
  Load([this](Platform::Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  const RgbImage image = Capture();
  ASSERT_EQ(image.width, 1080);
  ASSERT_EQ(image.height, 1920);

  const double expectedWidth = 0.7 / 2.5 * DefaultFocal();  // 465.6
  const Span across = RowSpan(image, 960, kVivid);
  EXPECT_NEAR(across.Width(), expectedWidth, 3);
  EXPECT_EQ(across.count, across.Width()) << "the picture has gaps";
  EXPECT_NEAR(across.Centre(), 540, 2);

  const double expectedHeight = expectedWidth * 30 / 40;  // 349.2
  const Span down = ColumnSpan(image, 540, kVivid);
  EXPECT_NEAR(down.Width(), expectedHeight, 3);
  EXPECT_NEAR(down.Centre(), 960, 2);
}

struct OrientationCase {
  const char* name;
  bool facingCamera;
  std::array<Rgb, 4> seen;  // top left, top right, bottom left, bottom right on screen
};
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class PictureOrientationTest : public RoomRendererTest, public ::testing::WithParamInterface<OrientationCase> {};

const Rgb kRed{220, 30, 30}, kBlue{30, 30, 220}, kYellow{230, 210, 20};

TEST_P(PictureOrientationTest, ShowsTheTopUpAndTheLeftLeftFromTheFrontAndMirroredFromBehind) {
  Load([this](Platform::Scene& scene) {
    PlaceArtwork(scene, *room, QuadrantTexture(64, 64, {kRed, kGreen, kBlue, kYellow}),
                 {.facingCamera = GetParam().facingCamera});
  });
  const RgbImage image = Capture();
  ASSERT_EQ(image.width, 1080);
  const int quarter = static_cast<int>(0.7 / 2.5 * DefaultFocal() / 4);  // a quarter of the picture's side
  const auto& seen = GetParam().seen;
  EXPECT_TRUE(Near(PixelAt(image, 540 - quarter, 960 - quarter), seen[0])) << "top left";
  EXPECT_TRUE(Near(PixelAt(image, 540 + quarter, 960 - quarter), seen[1])) << "top right";
  EXPECT_TRUE(Near(PixelAt(image, 540 - quarter, 960 + quarter), seen[2])) << "bottom left";
  EXPECT_TRUE(Near(PixelAt(image, 540 + quarter, 960 + quarter), seen[3])) << "bottom right";
}

INSTANTIATE_TEST_SUITE_P(RoomRenderer, PictureOrientationTest,
                         ::testing::Values(OrientationCase{"Front", true, {kRed, kGreen, kBlue, kYellow}},
                                           OrientationCase{"Back", false, {kGreen, kRed, kYellow, kBlue}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoomRendererTest, WithNothingPlacedThePictureIsTheRoomWithTheWallsTopEdgeWhereTheCameraSeesIt) {
  Load();
  const RgbImage image = Capture();
  ASSERT_EQ(image.height, 1920);
  const Rgb wall = PixelAt(image, 540, 960);
  const Rgb above = PixelAt(image, 540, 0);
  EXPECT_FALSE(Near(wall, above));
  // The top edge, 1.1 m above eye height at 2.5 m, is 1.1 / 2.5 f pixels above the centre.
  const double edgeRow = 960 - 1.1 / 2.5 * DefaultFocal();  // 228.4
  const Span wallRows = ColumnSpan(image, 540, wall);
  EXPECT_NEAR(wallRows.first, edgeRow, 1.5);
  EXPECT_EQ(wallRows.last, 1919);
  EXPECT_EQ(wallRows.count, 1920 - wallRows.first);
  EXPECT_EQ(ColumnSpan(image, 540, above).count, wallRows.first);

  // Looking down, the floor shows in its own colour below the wall.
  room->camera.pose.rotation = Platform::Quaternion::Euler(40, 0, 0);
  const RgbImage down = Capture();
  const Rgb floor = PixelAt(down, 540, 1919);
  EXPECT_FALSE(Near(floor, wall));
  EXPECT_FALSE(Near(floor, above));
  EXPECT_TRUE(Near(PixelAt(down, 540, 0), wall));
}

TEST_F(RoomRendererTest, AWallPhotoShowsAtItsRealWidthAtEyeHeightWithTheArtworkOverIt) {
  ASSERT_TRUE(room->HangPhoto(SolidTexture(80, 60, kGreen), 1.0f));
  Load([this](Platform::Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  const RgbImage image = Capture();
  ASSERT_EQ(image.width, 1080);
  const Span photo = RowSpan(image, 960, kGreen);
  const Span art = RowSpan(image, 960, kVivid);
  const double photoWidth = 1.0 / 2.5 * DefaultFocal();  // 665.1
  EXPECT_NEAR(photo.Width(), photoWidth, 3);
  EXPECT_NEAR(photo.Centre(), 540, 2);
  EXPECT_NEAR(photo.count + art.count, photoWidth, 3) << "the artwork covers the middle of the photo";
  EXPECT_NEAR(art.Width(), 0.7 / 2.5 * DefaultFocal(), 3);
  EXPECT_NEAR(ColumnSpan(image, 540 - 300, kGreen).Centre(), 960, 2);
}

TEST_F(RoomRendererTest, EveryConfiguredResolutionGetsItsOwnFileAtItsSize) {
  Load([this](Platform::Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  capturer->filePath = temp.Path() / "shots" / "view.png";
  capturer->resolutions = {{}, {540, 960}};
  capturer->CaptureAllResolutions();
  ASSERT_TRUE(RunUntilEnded(1));
  ASSERT_EQ(capturer->SavedPaths(), (std::vector<std::filesystem::path>{temp.Path() / "shots" / "view-1080x1920.png",
                                                                        temp.Path() / "shots" / "view-540x960.png"}));
  const auto full = ReadPng(capturer->SavedPaths()[0]);
  const auto half = ReadPng(capturer->SavedPaths()[1]);
  ASSERT_TRUE(full && half);
  EXPECT_EQ(std::make_pair(full->width, full->height), std::make_pair(1080, 1920));
  EXPECT_EQ(std::make_pair(half->width, half->height), std::make_pair(540, 960));
  EXPECT_NEAR(RowSpan(*half, 480, kVivid).Width(), 0.7 / 2.5 * DefaultFocal() / 2, 2);
}

}  // namespace
}  // namespace Pelmora::Testing
