#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/RoomView.h"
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

  const double expectedWidth = 0.7 / kDefaultWallDistance * DefaultFocal();  // 258.7
  const Span across = RowSpan(image, 960, kVivid);
  EXPECT_NEAR(across.Width(), expectedWidth, 3);
  EXPECT_EQ(across.count, across.Width()) << "the picture has gaps";
  EXPECT_NEAR(across.Centre(), 540, 2);

  const double expectedHeight = expectedWidth * 30 / 40;  // 194.0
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
  const int quarter =
      static_cast<int>(0.7 / kDefaultWallDistance * DefaultFocal() / 4);  // a quarter of the picture's side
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

const Rgb kWall{232, 228, 220};

TEST_F(RoomRendererTest, WithNothingPlacedThePictureIsTheRoomWithTheWallsTopEdgeWhereTheCameraSeesIt) {
  Load();
  const RgbImage image = Capture();
  ASSERT_EQ(image.height, 1920);
  // The top edge, 1.1 m above eye height at 4.5 m, is 1.1 / 4.5 f pixels above the centre;
  // above it is the ceiling, flat.
  const double edgeRow = 960 - 1.1 / kDefaultWallDistance * DefaultFocal();  // 553.5
  int firstWall = -1;
  for (int row = 0; row < image.height && firstWall < 0; ++row)
    if (ShadeOf(PixelAt(image, 540, row), kWall, 3) && !Near(PixelAt(image, 540, row), PixelAt(image, 540, 0), 0))
      firstWall = row;
  EXPECT_NEAR(firstWall, edgeRow, 1.5);
  const Rgb ceiling = PixelAt(image, 540, 0);
  for (int row = 0; row < firstWall; ++row) ASSERT_EQ(PixelAt(image, 540, row), ceiling) << "a flat ceiling: " << row;

  // The wall is lit from above the viewer: brightest high up in the middle, falling off softly
  // towards its sides and its foot, with no step anywhere down to the sofa (below 1 m).
  const int aboveSofa = static_cast<int>(960 + 0.6 / kDefaultWallDistance * DefaultFocal());
  const Rgb high = PixelAt(image, 540, firstWall + 40), middle = PixelAt(image, 540, 960),
            low = PixelAt(image, 540, aboveSofa), side = PixelAt(image, 0, firstWall + 40);
  EXPECT_GT(high[0], middle[0]);
  EXPECT_GT(middle[0], low[0] + 8);
  EXPECT_GT(high[0], side[0]);
  for (int row = firstWall + 1; row <= aboveSofa; ++row) {
    ASSERT_TRUE(ShadeOf(PixelAt(image, 540, row), kWall, 3)) << "row " << row;
    ASSERT_LE(std::abs(PixelAt(image, 540, row)[0] - PixelAt(image, 540, row - 1)[0]), 1) << "row " << row;
  }

  // Looking down, with the sofa taken out, the floor shows flat below the wall, with a light
  // skirting board between.
  room->furniture.clear();
  room->camera.pose.rotation = Platform::Quaternion::Euler(40, 0, 0);
  const RgbImage down = Capture();
  const Rgb floor = PixelAt(down, 540, 1919);
  EXPECT_FALSE(ShadeOf(floor, kWall, 6));
  const Span floorRows = ColumnSpan(down, 540, floor);
  EXPECT_EQ(floorRows.last, 1919);
  EXPECT_EQ(floorRows.count, floorRows.Width()) << "the floor is one flat colour";
  // The board, 8 cm at the wall's foot, right above the floor and lighter than the wall above it.
  const Rgb board = PixelAt(down, 540, floorRows.first - 4);
  const Rgb wallAbove = PixelAt(down, 540, floorRows.first - 60);
  EXPECT_GT(board[0], wallAbove[0] + 4);
  EXPECT_TRUE(ShadeOf(PixelAt(down, 540, 0), kWall, 3));
}

// What the eye measures the artwork against: the sofa at its true size where the camera sees
// it, on the floor and against the wall, with the floor and the skirting board in view beside it.
TEST_F(RoomRendererTest, TheDefaultRoomShowsTheSofaAtItsTrueSizeWithTheFloorAndTheBoardBesideIt) {
  Load();
  const RgbImage image = Capture();
  ASSERT_EQ(image.height, 1920);
  const auto& camera = room->camera;
  auto row = [&](Platform::Vector3 p) { return image.height - camera.Project(p)->y; };
  auto column = [&](Platform::Vector3 p) { return camera.Project(p)->x; };
  const float front = 2.5f - Platform::Desktop::SimulatedRoom::kSofaDepth;

  // Widest at the fronts of its arms, 2 m apart: one unbroken run of fabric between them.
  const int across = static_cast<int>(row({0, 0.4f, front}));
  Span fabric;
  for (int c = 0; c < image.width; ++c)
    if (SofaFabric(PixelAt(image, c, across))) {
      if (fabric.first < 0) fabric.first = c;
      fabric.last = c;
      ++fabric.count;
    }
  const double left = column({-1, 0.4f, front}), right = column({1, 0.4f, front});
  EXPECT_NEAR(fabric.Width(), right - left, 2);  // 911 px
  EXPECT_NEAR(fabric.Centre(), 540, 1.5);
  EXPECT_EQ(fabric.count, fabric.Width()) << "the sofa has gaps";
  // 0.85 m high: its back's top edge against the wall is its highest point in the middle.
  int top = -1;
  for (int r = 0; r < image.height && top < 0; ++r)
    if (SofaFabric(PixelAt(image, 540, r))) top = r;
  EXPECT_NEAR(top, row({0, 0.85f, 2.5f}), 1.5);

  // The left arm's top runs back from its front at an angle on screen: along that edge each row's
  // first pixel that is not wall is a mix of wall and fabric, not a step from one to the other.
  int rows = 0, blended = 0;
  for (int r = static_cast<int>(row({-1, 0.62f, 2.2f})); r <= static_cast<int>(row({-1, 0.62f, 1.7f})); ++r, ++rows)
    for (int c = 0; c < 300; ++c)
      if (const Rgb p = PixelAt(image, c, r); !ShadeOf(p, kWall, 3)) {
        blended += !SofaFabric(p) && p[0] > PixelAt(image, c + 3, r)[0] + 10 && p[0] < PixelAt(image, c - 3, r)[0] - 10;
        break;
      }
  EXPECT_GT(rows, 40);
  EXPECT_GT(blended, rows / 2);

  // Beside it the wall comes down to the board, and the floor runs from there to the screen's
  // foot; under the sofa, between its legs, the floor lies in its shade.
  const int foot = static_cast<int>(row({-1.45f, 0, 2.5f}));
  const Rgb floor = PixelAt(image, 10, 1919), board = PixelAt(image, 10, foot - 4),
            wall = PixelAt(image, 10, foot - 60);
  EXPECT_FALSE(ShadeOf(floor, kWall, 6));
  EXPECT_TRUE(ShadeOf(wall, kWall, 3));
  EXPECT_GT(board[0], wall[0] + 4);
  EXPECT_TRUE(Near(PixelAt(image, 10, foot + 4), floor, 2));
  const Rgb shaded = PixelAt(image, static_cast<int>(column({0, 0, 1.8f})), static_cast<int>(row({0, 0, 1.8f})));
  EXPECT_LT(shaded[0], floor[0] * 0.6);
  EXPECT_FALSE(SofaFabric(shaded));
}

TEST_F(RoomRendererTest, TheArtworkCastsASoftShadowOutsideItsOwnPixelsWhichStayExactlyItsPicture) {
  Load([this](Platform::Scene& scene) { PlaceArtwork(scene, *room, SolidTexture(40, 30, kVivid)); });
  const RgbImage image = Capture();
  ASSERT_EQ(image.width, 1080);
  const Span across = RowSpan(image, 960, kVivid), down = ColumnSpan(image, 540, kVivid);
  ASSERT_GT(across.count, 200);
  for (int row = down.first; row <= down.last; ++row)
    for (int column = across.first; column <= across.last; ++column)
      ASSERT_EQ(PixelAt(image, column, row), kVivid) << column << "," << row;

  // Against the same room without it: below and to the right the wall is darker near the picture
  // and lighter away from it, a shade of the wall throughout, and well away untouched; the light
  // comes from above, so above the picture the wall is barely touched.
  auto snapshot = capturer->TakeSnapshot();
  ASSERT_TRUE(snapshot);
  snapshot->pictures.clear();
  const RgbImage bare = Platform::Desktop::RoomRenderer::Draw(*room, *snapshot);
  auto darkening = [&](int column, int row) { return PixelAt(bare, column, row)[0] - PixelAt(image, column, row)[0]; };
  const int below = down.last + 1;
  // Distances on the wall in pixels: 1 cm is 3.7 px there.
  auto px = [](double metres) { return static_cast<int>(metres / kDefaultWallDistance * DefaultFocal()); };
  const int near = px(0.045), far = px(0.23);
  EXPECT_GT(darkening(540, below + 2), 20);
  EXPECT_GT(darkening(540, below + 2), darkening(540, below + near));
  EXPECT_GT(darkening(540, below + near), 0);
  EXPECT_EQ(darkening(540, below + far), 0);
  EXPECT_GT(darkening(across.last + 3, 960), 10);
  EXPECT_EQ(darkening(across.last + far, 960), 0);
  EXPECT_LE(darkening(540, down.first - px(0.01)), 3);
  for (int offset : {2, near}) EXPECT_TRUE(ShadeOf(PixelAt(image, 540, below + offset), kWall, 3));
}

// A picture far larger than the view (a size no link may give, but one a store or a drag can
// still hold) projects its corners beyond any int: it still covers the screen, no row lost.
TEST(RoomView, APictureWhoseCornersLieFarOutsideTheViewCoversIt) {
  auto room = Platform::Desktop::SimulatedRoom::Default();
  const Platform::Vector3 centre{0, 1.6f, 2.5f};
  for (const float half : {5e6f, 1e8f, 1e9f}) {
    auto corner = [&](float x, float y) { return centre + Platform::Vector3{x * half, y * half, 0}; };
    const Platform::SceneSnapshot snapshot{
        room->CameraPose(),
        room->VerticalFieldOfView(),
        {270, 480},
        {{{corner(1, 1), corner(-1, 1), corner(-1, -1), corner(1, -1)}, SolidTexture(40, 30, kVivid)}}};
    Platform::Desktop::ArgbImage image;
    Platform::Desktop::DrawRoomView(*room, snapshot, image);
    ASSERT_EQ(image.width, 270);
    ASSERT_EQ(image.height, 480);
    int vivid = 0;
    for (int row = 0; row < image.height; ++row)
      for (int column = 0; column < image.width; ++column) {
        const std::uint32_t p = image.At(column, row);
        vivid += Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                     static_cast<int>(p & 0xff)} == kVivid;
      }
    EXPECT_EQ(vivid, 270 * 480) << half;
  }
}

// A picture turned a little and off the pixel grid has edges of blended pixels, each between
// the wall and the picture, while the pixels it covers whole stay exactly its picture.
TEST(RoomView, AnEdgeAtAnAngleIsBlendedAndTheInsideStaysThePicture) {
  auto room = Platform::Desktop::SimulatedRoom::Default();
  const Platform::Vector3 centre{0.1234f, 1.6f, 0.5f};  // 2.5 m in front of the camera
  const float turn = 0.2f;                              // radians about the wall's normal
  auto corner = [&](float x, float y) {
    return centre + Platform::Vector3{0.35f * (x * std::cos(turn) - y * std::sin(turn)),
                                      0.35f * (x * std::sin(turn) + y * std::cos(turn)), 0};
  };
  const Platform::SceneSnapshot snapshot{
      room->CameraPose(),
      room->VerticalFieldOfView(),
      {540, 960},
      {{{corner(1, 1), corner(-1, 1), corner(-1, -1), corner(1, -1)}, SolidTexture(40, 30, kVivid)}}};
  Platform::Desktop::ArgbImage image;
  Platform::Desktop::DrawRoomView(*room, snapshot, image);
  auto rgb = [&](int column, int row) {
    const std::uint32_t p = image.At(column, row);
    return Rgb{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  };
  int blended = 0, rows = 0;
  for (int row = 380; row < 580; row += 10) {
    int first = -1, last = -1;
    for (int column = 0; column < image.width; ++column)
      if (rgb(column, row) == kVivid) {
        if (first < 0) first = column;
        last = column;
      }
    ASSERT_GT(last - first, 100) << row;
    ++rows;
    for (int column = first; column <= last; ++column) ASSERT_EQ(rgb(column, row), kVivid) << column << "," << row;
    // Just outside the picture's whole pixels: a mix, its green (the wall's 228, the picture's
    // 20) in between, and its red (about 230 in both) not darkened as a shadow would be.
    for (int k = 1; k <= 2; ++k)
      if (const Rgb p = rgb(first - k, row); p[0] >= 215 && p[1] > 30 && p[1] < 200) {
        ++blended;
        break;
      }
  }
  EXPECT_GT(blended, rows / 2);
}

// A view kept from frame to frame draws what a fresh one draws, whatever changed in between.
struct ChangeCase {
  const char* name;
  std::function<void(Platform::Desktop::SimulatedRoom&, Platform::SceneSnapshot&)> change;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class RoomViewTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RoomViewTest, AViewKeptAcrossFramesDrawsWhatAFreshViewDraws) {
  auto room = Platform::Desktop::SimulatedRoom::Default();
  room->HangPhoto(QuadrantTexture(64, 48, {kRed, kGreen, kBlue, kYellow}), 1.2f);
  const Platform::Vector3 at{0, 1.6f, 2.5f};
  auto picture = [](Platform::Vector3 centre) {
    auto corner = [&](float x, float y) { return centre + Platform::Vector3{x * 0.7f, y * 0.5f, 0}; };
    return Platform::SnapshotPicture{
        {corner(0.5f, 0.5f), corner(-0.5f, 0.5f), corner(-0.5f, -0.5f), corner(0.5f, -0.5f)},
        SolidTexture(40, 30, kVivid)};
  };
  Platform::SceneSnapshot snapshot{room->CameraPose(), room->VerticalFieldOfView(), {270, 480}, {picture(at)}};
  Platform::Desktop::RoomView view, redrawing;
  Platform::Desktop::ArgbImage kept, fresh, redrawn;
  view.Draw(*room, snapshot, kept);
  // Redrawn over its own last drawing, it puts back only what the pictures covered.
  redrawing.Redraw(*room, snapshot, redrawn);
  const Platform::Desktop::ArgbImage before = redrawn;

  GetParam().change(*room, snapshot);
  view.Draw(*room, snapshot, kept);
  redrawing.Redraw(*room, snapshot, redrawn);
  Platform::Desktop::DrawRoomView(*room, snapshot, fresh);
  ASSERT_EQ(kept.width, fresh.width);
  ASSERT_EQ(kept.height, fresh.height);
  EXPECT_TRUE(kept.pixels == fresh.pixels);
  EXPECT_TRUE(redrawn.pixels == fresh.pixels);
  // What it says changed holds every pixel that did.
  if (before.width != fresh.width || before.height != fresh.height) return;
  const Platform::Desktop::PixelBox changed = redrawing.Changed();
  int outside = 0;
  for (int y = 0; y < fresh.height; ++y)
    for (int x = 0; x < fresh.width; ++x)
      if (before.At(x, y) != fresh.At(x, y) &&
          !(x >= changed.x0 && x < changed.x1 && y >= changed.y0 && y < changed.y1))
        ++outside;
  EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(RoomView, RoomViewTest,
                         ::testing::Values(ChangeCase{"Nothing", [](auto&, auto&) {}},
                                           ChangeCase{"PictureMoved",
                                                      [](auto&, auto& s) {
                                                        for (auto& c : s.pictures[0].corners) c.x += 0.3f;
                                                      }},
                                           ChangeCase{"PictureNudgedDown",
                                                      [](auto&, auto& s) {
                                                        for (auto& c : s.pictures[0].corners) c.y -= 0.02f;
                                                      }},
                                           ChangeCase{"PictureGone", [](auto&, auto& s) { s.pictures.clear(); }},
                                           ChangeCase{"CameraTurned",
                                                      [](auto& room, auto& s) {
                                                        room.camera.pose.rotation =
                                                            Platform::Quaternion::Euler(10, 20, 0);
                                                        s.camera = room.camera.pose;
                                                      }},
                                           ChangeCase{"ScreenResized",
                                                      [](auto&, auto& s) {
                                                        s.screenSize = {480, 270};
                                                      }},
                                           ChangeCase{"PhotoTakenDown", [](auto& room, auto&) { room.photo.reset(); }},
                                           ChangeCase{"WallMoved",
                                                      [](auto& room, auto&) { room.planes[0].centre.z = 3; }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Pelmora::Testing
