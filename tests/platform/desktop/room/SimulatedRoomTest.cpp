#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/desktop/room/SimulatedRoom.h"

namespace Pelmora::Platform::Desktop {
namespace {

constexpr float kDeg = std::numbers::pi_v<float> / 180;

void ExpectNear(Vector3 actual, Vector3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

TEST(SimulatedRoomTest, ATapAtTheScreenCentreHitsTheWallStraightAheadAtEyeHeight) {
  auto room = SimulatedRoom::Default();
  std::vector<ARRaycastHit> hits;
  ASSERT_TRUE(room->Raycast({540, 960}, hits, TrackableType::All));
  ASSERT_EQ(hits.size(), 1u);
  ExpectNear(hits[0].pose.position, {0, 1.6f, 2.5f}, "position");
  EXPECT_NEAR(hits[0].distance, 4.5f, 1e-4f);
  EXPECT_EQ(hits[0].hitType, TrackableType::PlaneWithinPolygon);
  // The hit's up axis is the wall's normal, pointing back into the room.
  ExpectNear(hits[0].pose.rotation * Vector3{0, 1, 0}, {0, 0, -1}, "up");
  ExpectNear(room->CameraPose().position, {0, 1.6f, -2}, "camera");
}

struct Expected {
  TrackableType kind;
  Vector3 position;
};

struct RaycastCase {
  const char* name;
  std::function<void(SimulatedRoom&)> arrange;
  Vector2 tap;
  TrackableType kinds;
  std::vector<Expected> hits;
};
void PrintTo(const RaycastCase& c, std::ostream* os) { *os << c.name; }

// Looking 40 degrees down, the centre ray meets the floor 1.6 / tan 40 ahead of the camera (at
// z = -2) and the wall's extension 4.5 tan 40 below eye height, below the wall's bottom edge.
const float kDownFloorZ = -2 + 1.6f / std::tan(40 * kDeg);
void LookDown(SimulatedRoom& room) { room.camera.pose.rotation = Quaternion::Euler(40, 0, 0); }
void FeaturePointAhead(SimulatedRoom& room) { room.featurePoints = {{0.02f, 1.6f, 1}, {0.3f, 1.6f, 1.2f}}; }

class RaycastTest : public ::testing::TestWithParam<RaycastCase> {};

TEST_P(RaycastTest, GivesTheHitsOfTheAskedKindsNearestFirst) {
  const auto& c = GetParam();
  auto room = SimulatedRoom::Default();
  if (c.arrange) c.arrange(*room);
  std::vector<ARRaycastHit> hits{{}};  // left over from an earlier call: must go
  EXPECT_EQ(room->Raycast(c.tap, hits, c.kinds), !c.hits.empty());
  ASSERT_EQ(hits.size(), c.hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].hitType, c.hits[i].kind) << i;
    ExpectNear(hits[i].pose.position, c.hits[i].position, std::to_string(i));
    EXPECT_NEAR(hits[i].distance, (c.hits[i].position - room->camera.pose.position).Magnitude(), 1e-3f) << i;
  }
}

// The right edge: 540 px off centre, focal length 960 / tan 30 px, the wall 4.5 m away.
const float kRightX = 4.5f * 540 / (960 / std::tan(30 * kDeg));

INSTANTIATE_TEST_SUITE_P(
    SimulatedRoom, RaycastTest,
    ::testing::Values(
        RaycastCase{"TopEdgeMissesTheWallItself", nullptr, {540, 1920}, TrackableType::PlaneWithinPolygon, {}},
        // The wall's extension lies above the ceiling there, out of sight: a tap there misses.
        RaycastCase{"TopEdgeMeetsTheCeiling", nullptr, {540, 1920}, TrackableType::All, {}},
        RaycastCase{"RightEdgeInsideTheWall",
                    nullptr,
                    {1080, 960},
                    TrackableType::PlaneWithinBounds,
                    {{TrackableType::PlaneWithinBounds, {kRightX, 1.6f, 2.5f}}}},
        RaycastCase{"BelowTheHorizonTheFloorComesFirst",
                    LookDown,
                    {540, 960},
                    TrackableType::All,
                    {{TrackableType::PlaneWithinPolygon, {0, 0, kDownFloorZ}}}},
        RaycastCase{"OnlyTheOutlinesWhenAskedFor",
                    LookDown,
                    {540, 960},
                    TrackableType::PlaneWithinPolygon | TrackableType::FeaturePoint,
                    {{TrackableType::PlaneWithinPolygon, {0, 0, kDownFloorZ}}}},
        RaycastCase{
            "FeaturePointNearTheRayBeforeTheWall",
            FeaturePointAhead,
            {540, 960},
            TrackableType::All,
            {{TrackableType::FeaturePoint, {0.02f, 1.6f, 1}}, {TrackableType::PlaneWithinPolygon, {0, 1.6f, 2.5f}}}},
        RaycastCase{"FeaturePointsOnly",
                    FeaturePointAhead,
                    {540, 960},
                    TrackableType::FeaturePoint,
                    {{TrackableType::FeaturePoint, {0.02f, 1.6f, 1}}}},
        RaycastCase{"PlanesOnly",
                    FeaturePointAhead,
                    {540, 960},
                    TrackableType::PlaneWithinInfinity,
                    {{TrackableType::PlaneWithinInfinity, {0, 1.6f, 2.5f}}}},
        RaycastCase{"EmptyRoomMissesEverywhere",
                    [](SimulatedRoom& room) { room.planes.clear(); },
                    {540, 960},
                    TrackableType::All,
                    {}},
        RaycastCase{"EmptyRoomMissesBelowTheHorizonToo",
                    [](SimulatedRoom& room) {
                      room.planes.clear();
                      LookDown(room);
                    },
                    {0, 0},
                    TrackableType::All,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedRoomTest, PlaneAxesFollowTheWorld) {
  const auto room = SimulatedRoom::Default();
  const RoomPlane& wall = room->planes[0];
  const RoomPlane& floor = room->planes[1];
  ExpectNear(wall.Up(), {0, 1, 0}, "wall up");
  ExpectNear(wall.Right(), {1, 0, 0}, "wall right");
  ExpectNear(floor.Up(), {0, 0, 1}, "floor up");
  ExpectNear(floor.Right(), {1, 0, 0}, "floor right");
  ExpectNear(floor.Rotation() * Vector3{0, 1, 0}, {0, 1, 0}, "floor hit up");
}

TEST(SimulatedRoomTest, KeepsAPictureWholeOnTheWallAndAboveTheSofa) {
  // The wall: x -2.5..2.5, y 0..2.7 at z = 2.5; the sofa against it: x -1..1, 0.85 m high.
  const auto room = SimulatedRoom::Default();
  struct Case {
    const char* name;
    Vector3 hit;
    Vector2 size;
    Vector3 kept;
  };
  for (const Case& c : {
           Case{"fits where it was hit", {0.3f, 1.6f, 2.5f}, {0.7f, 1}, {0.3f, 1.6f, 2.5f}},
           Case{"below the ceiling", {0, 2.6f, 2.5f}, {0.7f, 1}, {0, 2.2f, 2.5f}},
           Case{"above the floor beside the sofa", {2, 0.1f, 2.5f}, {0.7f, 1}, {2, 0.5f, 2.5f}},
           // 5 cm of air above the sofa's back.
           Case{"above the sofa", {0, 1, 2.5f}, {0.7f, 1}, {0, 1.4f, 2.5f}},
           Case{"over the sofa's end", {1.2f, 0.8f, 2.5f}, {0.7f, 1}, {1.2f, 1.4f, 2.5f}},
           Case{"clear of the sofa already", {0, 1.5f, 2.5f}, {0.7f, 1}, {0, 1.5f, 2.5f}},
           // Too tall to fit above it: whole on the wall, its foot behind the sofa.
           Case{"too tall for the space above the sofa", {0, 1.35f, 2.5f}, {1, 2}, {0, 1.35f, 2.5f}},
           Case{"in from the corner", {2.4f, 2.65f, 2.5f}, {1, 0.4f}, {2, 2.5f, 2.5f}},
           Case{"larger than the wall: centred", {1, 1, 2.5f}, {6, 3}, {0, 1.35f, 2.5f}},
           Case{"no size: the hit itself", {0, 2.69f, 2.5f}, {0, 0}, {0, 2.69f, 2.5f}},
           Case{"on the floor: left alone", {0, 0, 1}, {0.7f, 1}, {0, 0, 1}},
       }) {
    const ARRaycastHit hit{{c.hit, Quaternion::Identity()}, 1, TrackableType::PlaneWithinPolygon};
    ExpectNear(room->KeepOnSurface(hit, c.size), c.kept, c.name);
  }
}

// The sofa is solid like the floor and the ceiling, and no surface to place on: a tap on it
// reaches neither the wall behind it nor the floor under it, while the wall just above it and
// the floor in front of it are hit where they are seen.
TEST(SimulatedRoomTest, ATapOnTheSofaMissesAndTheWallAboveAndTheFloorInFrontAreHit) {
  const auto room = SimulatedRoom::Default();
  struct Case {
    const char* name;
    Vector3 seen;  // the point on screen where the tap lands
    std::optional<Vector3> hit;
  };
  for (const Case& c : {
           Case{"the seat", {0.4f, 0.46f, 1.8f}, std::nullopt},
           Case{"an arm's front", {-0.9f, 0.3f, 1.65f}, std::nullopt},
           Case{"the back's top", {0, 0.85f, 2.4f}, std::nullopt},
           Case{"a leg", {0.95f, 0.05f, 1.7f}, std::nullopt},
           Case{"the wall above the back", {0, 1, 2.5f}, Vector3{0, 1, 2.5f}},
           Case{"the wall beside the sofa", {1.6f, 0.4f, 2.5f}, Vector3{1.6f, 0.4f, 2.5f}},
           Case{"the floor in front of it", {0.2f, 0, 1.2f}, Vector3{0.2f, 0, 1.2f}},
       }) {
    const auto tap = room->camera.Project(c.seen);
    ASSERT_TRUE(tap) << c.name;
    std::vector<ARRaycastHit> hits;
    EXPECT_EQ(room->Raycast(*tap, hits, TrackableType::All), c.hit.has_value()) << c.name;
    if (c.hit && !hits.empty()) ExpectNear(hits[0].pose.position, *c.hit, c.name);
  }
}

TEST(SimulatedRoomTest, ProjectingAHitGivesBackTheTappedPoint) {
  auto room = SimulatedRoom::Default();
  room->furniture.clear();  // the planes' own geometry
  room->camera.pose = {{0.3f, 1.4f, -0.2f}, Quaternion::Euler(10, -15, 0)};
  std::vector<ARRaycastHit> hits;
  for (const Vector2 tap : {Vector2{100, 1700}, Vector2{900, 300}, Vector2{540, 960}}) {
    ASSERT_TRUE(room->Raycast(tap, hits, TrackableType::All));
    const auto back = room->camera.Project(hits[0].pose.position);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, tap.x, 0.05f);
    EXPECT_NEAR(back->y, tap.y, 0.05f);
  }
  EXPECT_FALSE(room->camera.Project(room->camera.pose.position - room->camera.pose.rotation * Vector3{0, 0, 1}));
}

}  // namespace
}  // namespace Pelmora::Platform::Desktop
