#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/services/Ar.h"
#include "platform/services/Texture.h"

namespace Pelmora::Platform::Desktop {

// A pinhole camera: a pose, a vertical field of view and a screen in pixels whose origin is
// the bottom left corner.
struct PinholeCamera {
  Pose pose;
  float verticalFieldOfView = 60;  // degrees
  Vector2 screenSize{1080, 1920};

  // Focal length in pixels.
  float Focal() const;
  // Unit world direction of the ray through a screen point.
  Vector3 RayDirection(Vector2 screenPoint) const;
  // Screen point of a world point and its depth along the view axis; none behind the camera.
  std::optional<Vector2> Project(Vector3 world, float* depth = nullptr) const;
};

// A detected plane: a rectangle with a centre, a unit normal and a size. Its in-plane axes are
// Up(), the direction nearest to world up (world +z for a level plane), and Right().
struct RoomPlane {
  Vector3 centre;
  Vector3 normal;
  Vector2 size;  // metres: width along Right(), length along Up()

  Vector3 Up() const;
  Vector3 Right() const;
  // Local +y along the normal, local +z along Up(): the pose of a hit on the plane.
  Quaternion Rotation() const;
  // Where the ray meets the plane's unbounded extension: the distance along the ray.
  std::optional<float> Intersect(Vector3 origin, Vector3 direction) const;
  // A point of the plane in its own coordinates: metres along Right() and Up() from the centre.
  Vector2 ToPlane(Vector3 world) const;
  bool Contains(Vector2 planePoint) const;
};

// A piece of furniture as a box with its edges along the world's axes, such as one block of a
// sofa. What it is made of says how it looks.
struct RoomBox {
  enum class Material { Fabric, Cushion, Wood };
  Vector3 min, max;
  Material material = Material::Fabric;

  // Where the ray enters the box: the distance along the ray; none when it misses or starts inside.
  std::optional<float> Intersect(Vector3 origin, Vector3 direction) const;
};

// A photo of the visitor's wall, shown in place of the plain wall colour.
struct WallPhoto {
  std::shared_ptr<const Texture> texture;
  float width = 0;        // metres; the height follows from the picture's aspect
  std::size_t plane = 0;  // index into planes
  Vector2 centre;         // on that plane, in its own coordinates
};

// The AR session of a desktop run: a camera looking into a room of planes and feature points.
// Planes are hit on either side; for a rectangle the outline and the bounds are the same.
// Changed and read on the main thread only.
class SimulatedRoom final : public ARSession {
 public:
  // 1080 x 1920 px, 60 degrees vertically, the camera at (0, 1.6, -2) looking along +z, far
  // enough back to see the whole sofa; a wall at z = 2.5 m (x -2.5..2.5, y 0..2.7), a floor at
  // y = 0 (x -2.5..2.5, z -2.5..2.5) and a ceiling to be seen at y = 2.7. Against the wall
  // stands a sofa, kSofaWidth wide and kSofaHeight high, centred below eye height: the size
  // the eye measures the artwork against.
  static std::shared_ptr<SimulatedRoom> Default();
  static constexpr float kSofaWidth = 2.0f, kSofaHeight = 0.85f, kSofaDepth = 0.85f;  // metres

  PinholeCamera camera;
  std::vector<RoomPlane> planes;
  // Drawn like the planes but never hit: what a phone would not detect, such as the ceiling.
  std::vector<RoomPlane> scenery;
  // Drawn and solid, never hit: a tap on the sofa does not reach the wall behind it.
  std::vector<RoomBox> furniture;
  std::vector<Vector3> featurePoints;
  float featurePointRadius = 0.05f;  // metres from the ray
  std::optional<WallPhoto> photo;

  // Hangs `texture`, `width` metres wide, on the first upright plane, centred there at
  // `centre` (plane coordinates) or else at the camera's height; false when there is no wall.
  bool HangPhoto(std::shared_ptr<const Texture> texture, float width, std::optional<Vector2> centre = std::nullopt);

  bool Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) override;
  // A picture hung on a wall stays whole on it: below the ceiling, above the floor, and above
  // the furniture standing against it where it fits there.
  Vector3 KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const override;
  // Where on `wall` (its own coordinates) a picture of `size` at `at` goes up to so as to clear
  // the furniture against that wall; none when it clears it already or cannot.
  std::optional<float> AboveFurniture(const RoomPlane& wall, Vector2 at, Vector2 size) const;

  Pose CameraPose() const override { return camera.pose; }
  float VerticalFieldOfView() const override { return camera.verticalFieldOfView; }
  Vector2 ScreenSize() const override { return camera.screenSize; }
};

}  // namespace Pelmora::Platform::Desktop
