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

std::shared_ptr<SimulatedRoom> SimulatedRoom::Default() {
  auto room = std::make_shared<SimulatedRoom>();
  room->camera.pose = {{0, 1.6f, 0}, Quaternion::Identity()};
  room->camera.verticalFieldOfView = 60;
  room->camera.screenSize = {1080, 1920};
  room->planes = {
      {{0, 1.35f, 2.5f}, {0, 0, -1}, {5, 2.7f}},  // the wall, facing the camera
      {{0, 0, 1.25f}, {0, 1, 0}, {5, 2.5f}},      // the floor up to the wall
  };
  room->scenery = {{{0, 2.7f, 1.25f}, {0, -1, 0}, {5, 2.5f}}};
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
    const Vector2 kept{within(onPlane.x, size.x * 0.5f, plane.size.x * 0.5f),
                       within(onPlane.y, size.y * 0.5f, plane.size.y * 0.5f)};
    return plane.centre + plane.Right() * kept.x + plane.Up() * kept.y +
           plane.normal * Dot(at - plane.centre, plane.normal);
  }
  return at;
}

}  // namespace Pelmora::Platform::Desktop
