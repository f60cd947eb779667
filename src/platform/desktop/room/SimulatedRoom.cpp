#include "platform/desktop/room/SimulatedRoom.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Pelmora::Platform::Desktop {

float PinholeCamera::Focal() const {
  const float halfAngle = verticalFieldOfView * std::numbers::pi_v<float> / 360.0f;
  return screenSize.y * 0.5f / std::tan(halfAngle);
}

Vector3 PinholeCamera::RayDirection(Vector2 screenPoint) const {
  const float f = Focal();
  const Vector3 local{(screenPoint.x - screenSize.x * 0.5f) / f, (screenPoint.y - screenSize.y * 0.5f) / f, 1};
  return (pose.rotation * local).Normalized();
}

std::optional<Vector2> PinholeCamera::Project(Vector3 world, float* depth) const {
  const Vector3 local = pose.rotation.Inverse() * (world - pose.position);
  if (depth) *depth = local.z;
  if (local.z <= 1e-6f) return std::nullopt;
  const float f = Focal();
  return Vector2{screenSize.x * 0.5f + local.x / local.z * f, screenSize.y * 0.5f + local.y / local.z * f};
}

Vector3 RoomPlane::Up() const {
  // Level planes have no up within them; they take world forward instead.
  const Vector3 reference = std::fabs(normal.y) < 0.999f ? Vector3{0, 1, 0} : Vector3{0, 0, 1};
  return (reference - normal * Dot(reference, normal)).Normalized();
}

Vector3 RoomPlane::Right() const { return Cross(normal, Up()); }

Quaternion RoomPlane::Rotation() const { return Quaternion::LookRotation(Up(), normal); }

std::optional<float> RoomPlane::Intersect(Vector3 origin, Vector3 direction) const {
  const float along = Dot(direction, normal);
  if (std::fabs(along) < 1e-6f) return std::nullopt;
  const float t = Dot(centre - origin, normal) / along;
  if (t <= 1e-4f) return std::nullopt;
  return t;
}

Vector2 RoomPlane::ToPlane(Vector3 world) const {
  const Vector3 d = world - centre;
  return {Dot(d, Right()), Dot(d, Up())};
}

bool RoomPlane::Contains(Vector2 p) const { return std::fabs(p.x) <= size.x * 0.5f && std::fabs(p.y) <= size.y * 0.5f; }

std::optional<float> RoomBox::Intersect(Vector3 origin, Vector3 direction) const {
  // The slab method: the ray is inside the box where it is inside all three pairs of faces.
  float enter = -std::numeric_limits<float>::infinity(), leave = std::numeric_limits<float>::infinity();
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (std::fabs(d[axis]) < 1e-9f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return std::nullopt;
      continue;
    }
    float a = (lo[axis] - o[axis]) / d[axis], b = (hi[axis] - o[axis]) / d[axis];
    if (a > b) std::swap(a, b);
    enter = std::max(enter, a);
    leave = std::min(leave, b);
  }
  if (enter > leave || enter <= 1e-4f) return std::nullopt;
  return enter;
}

namespace {

// A three-seater against the wall at `wallZ`, its back to it: arms at the full width, a base,
// seat and back cushions, and short wooden legs.
std::vector<RoomBox> Sofa(float wallZ) {
  using M = RoomBox::Material;
  const float w = SimulatedRoom::kSofaWidth * 0.5f, front = wallZ - SimulatedRoom::kSofaDepth;
  const float arm = 0.18f, back = 0.22f, legs = 0.1f, seat = 0.46f, armTop = 0.62f;
  const float inner = w - arm, behindSeat = wallZ - back;
  std::vector<RoomBox> boxes = {
      {{-w, legs, behindSeat}, {w, SimulatedRoom::kSofaHeight, wallZ}, M::Fabric},
      {{-w, legs, front}, {-inner, armTop, behindSeat}, M::Fabric},
      {{inner, legs, front}, {w, armTop, behindSeat}, M::Fabric},
      {{-inner, legs, front}, {inner, 0.3f, behindSeat}, M::Fabric},
  };
  // Two seat cushions and two back cushions, a finger's width apart.
  for (const float side : {-1.0f, 1.0f}) {
    const float a = side < 0 ? -inner : 0.01f, b = side < 0 ? -0.01f : inner;
    boxes.push_back({{a, 0.3f, front + 0.02f}, {b, seat, behindSeat}, M::Cushion});
    boxes.push_back({{a, seat, behindSeat - 0.14f}, {b, SimulatedRoom::kSofaHeight - 0.05f, behindSeat}, M::Cushion});
  }
  for (const float x : {-w + 0.03f, w - 0.08f})
    for (const float z : {front + 0.03f, wallZ - 0.08f})
      boxes.push_back({{x, 0, z}, {x + 0.05f, legs, z + 0.05f}, M::Wood});
  return boxes;
}

}  // namespace

std::shared_ptr<SimulatedRoom> SimulatedRoom::Default() {
  auto room = std::make_shared<SimulatedRoom>();
  room->camera.pose = {{0, 1.6f, -2}, Quaternion::Identity()};
  room->camera.verticalFieldOfView = 60;
  room->camera.screenSize = {1080, 1920};
  room->planes = {
      {{0, 1.35f, 2.5f}, {0, 0, -1}, {5, 2.7f}},  // the wall, facing the camera
      {{0, 0, 0}, {0, 1, 0}, {5, 5}},             // the floor up to the wall
  };
  room->scenery = {{{0, 2.7f, 0}, {0, -1, 0}, {5, 5}}};
  room->furniture = Sofa(2.5f);
  return room;
}

bool SimulatedRoom::HangPhoto(std::shared_ptr<const Texture> texture, float width, std::optional<Vector2> centre) {
  const auto wall =
      std::find_if(planes.begin(), planes.end(), [](const RoomPlane& p) { return std::fabs(p.normal.y) < 0.5f; });
  if (wall == planes.end()) return false;
  const Vector2 at = centre ? *centre : Vector2{0, camera.pose.position.y - wall->centre.y};
  photo = WallPhoto{std::move(texture), width, static_cast<std::size_t>(wall - planes.begin()), at};
  return true;
}

bool SimulatedRoom::Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) {
  hits.clear();
  const Vector3 origin = camera.pose.position;
  const Vector3 direction = camera.RayDirection(screenPoint);
  // The room's surfaces are solid: what lies behind the nearest one, a plane's unbounded
  // extension through the ceiling say, cannot be seen and is not hit.
  float nearestSolid = std::numeric_limits<float>::infinity();
  for (const auto* surfaces : {&planes, &scenery})
    for (const auto& surface : *surfaces)
      if (const auto t = surface.Intersect(origin, direction);
          t && surface.Contains(surface.ToPlane(origin + direction * *t)))
        nearestSolid = std::min(nearestSolid, *t);
  for (const auto& box : furniture)
    if (const auto t = box.Intersect(origin, direction)) nearestSolid = std::min(nearestSolid, *t);
  for (const auto& plane : planes) {
    const auto t = plane.Intersect(origin, direction);
    if (!t || *t > nearestSolid + 1e-4f) continue;
    const Vector3 point = origin + direction * *t;
    const bool inside = plane.Contains(plane.ToPlane(point));
    // One hit per plane, of the narrowest kind asked for that it meets.
    TrackableType kind = TrackableType::None;
    if (inside && HasFlag(types, TrackableType::PlaneWithinPolygon))
      kind = TrackableType::PlaneWithinPolygon;
    else if (inside && HasFlag(types, TrackableType::PlaneWithinBounds))
      kind = TrackableType::PlaneWithinBounds;
    else if (HasFlag(types, TrackableType::PlaneWithinInfinity))
      kind = TrackableType::PlaneWithinInfinity;
    if (kind != TrackableType::None) hits.push_back({{point, plane.Rotation()}, *t, kind});
  }
  if (HasFlag(types, TrackableType::FeaturePoint)) {
    for (const Vector3& point : featurePoints) {
      const float t = Dot(point - origin, direction);
      if (t <= 1e-4f || (point - (origin + direction * t)).Magnitude() > featurePointRadius) continue;
      hits.push_back({{point, Quaternion::Identity()}, (point - origin).Magnitude(), TrackableType::FeaturePoint});
    }
  }
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.distance < b.distance; });
  return !hits.empty();
}

std::optional<float> SimulatedRoom::AboveFurniture(const RoomPlane& wall, Vector2 at, Vector2 size) const {
  // A little air between the sofa's top and the frame, as one hangs a picture over a sofa.
  constexpr float kAbove = 0.05f, kAgainst = 0.05f;
  float lowest = at.y - size.y * 0.5f;
  bool lifted = false;
  for (const RoomBox& box : furniture) {
    float across[2] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    float top = -std::numeric_limits<float>::infinity(), nearest = std::numeric_limits<float>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                      corner & 4 ? box.max.z : box.min.z};
      const Vector2 onWall = wall.ToPlane(p);
      across[0] = std::min(across[0], onWall.x), across[1] = std::max(across[1], onWall.x);
      top = std::max(top, onWall.y);
      nearest = std::min(nearest, std::fabs(Dot(p - wall.centre, wall.normal)));
    }
    const bool against = nearest <= kAgainst;
    const bool over = at.x + size.x * 0.5f > across[0] && at.x - size.x * 0.5f < across[1];
    if (against && over && top + kAbove > lowest) lowest = top + kAbove, lifted = true;
  }
  const float y = lowest + size.y * 0.5f;
  // Too tall to fit between it and the ceiling: it hangs behind it, as it would in the room.
  if (!lifted || y + size.y * 0.5f > wall.size.y * 0.5f) return std::nullopt;
  return y;
}

Vector3 SimulatedRoom::KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const {
  const Vector3 at = hit.pose.position;
  for (const auto& plane : planes) {
    // Only an upright plane holds a hanging picture; the hit must lie on it.
    if (std::fabs(plane.normal.y) >= 0.5f || std::fabs(Dot(at - plane.centre, plane.normal)) > 1e-3f) continue;
    const Vector2 onPlane = plane.ToPlane(at);
    // Moved in until the whole picture is on the plane; centred on it when it is larger.
    auto within = [](float v, float half, float room) {
      return room > half ? std::clamp(v, half - room, room - half) : 0.0f;
    };
    Vector2 kept{within(onPlane.x, size.x * 0.5f, plane.size.x * 0.5f),
                 within(onPlane.y, size.y * 0.5f, plane.size.y * 0.5f)};
    kept.y = AboveFurniture(plane, kept, size).value_or(kept.y);
    return plane.centre + plane.Right() * kept.x + plane.Up() * kept.y +
           plane.normal * Dot(at - plane.centre, plane.normal);
  }
  return at;
}

}  // namespace Pelmora::Platform::Desktop
