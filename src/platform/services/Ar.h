#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Weak.h"
#include "platform/scene/Component.h"

namespace Pelmora::Platform {

// The kinds of things a raycast can hit; flags.
enum class TrackableType : std::uint32_t {
  None = 0,
  PlaneWithinPolygon = 1,
  PlaneWithinBounds = 2,
  PlaneWithinInfinity = 4,
  PlaneEstimated = 8,
  FeaturePoint = 16,
  Image = 32,
  Face = 64,
  All = 127,
};
constexpr TrackableType operator|(TrackableType a, TrackableType b) {
  return static_cast<TrackableType>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasFlag(TrackableType set, TrackableType flag) {
  return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

struct Pose {
  Vector3 position;
  Quaternion rotation;
};

struct ARRaycastHit {
  Pose pose;
  float distance = 0;
  TrackableType hitType = TrackableType::None;
};

// The phone's AR session: what the camera sees and where it is.
class ARSession {
 public:
  virtual ~ARSession() = default;
  // Casts a ray from a screen point (pixels, origin bottom left) and fills `hits` with what it
  // meets among `types`, nearest first; true when anything was hit.
  virtual bool Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) = 0;
  // Where a flat thing of `size` (metres, width and height) placed at `hit` goes so that it lies
  // whole on the surface hit, where the session knows that surface's edges; else the hit.
  virtual Vector3 KeepOnSurface(const ARRaycastHit& hit, Vector2 /*size*/) const { return hit.pose.position; }
  virtual Pose CameraPose() const = 0;
  virtual float VerticalFieldOfView() const = 0;  // degrees
  virtual Vector2 ScreenSize() const = 0;         // pixels
};

// The session's origin in the scene; the camera is the session's.
class ARSessionOrigin : public Component {
 public:
  PELMORA_CLONEABLE(ARSessionOrigin)
  Vector3 CameraPosition() const;
};

// Raycasts against the session of the running host.
class ARRaycastManager : public Component {
 public:
  PELMORA_CLONEABLE(ARRaycastManager)
  bool Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types = TrackableType::All);
  Vector3 KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const;
};

}  // namespace Pelmora::Platform
