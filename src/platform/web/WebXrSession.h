#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/services/Ar.h"

namespace Pelmora::Platform::Web {

// A pose as WebXR gives it (right-handed, the viewer looking along -z) in the app's world
// (left-handed, looking along +z): z mirrored, in the position and in the rotation.
Pose FromXr(Vector3 position, Quaternion orientation);

// The AR session on the browser's WebXR (immersive-ar with hit-test), and the simulated room
// while there is none. The page reports each XR frame's viewer pose and field of view, and for a
// touch the hit-test results of its ray, which arrive frames after the finger: the page hands
// over the touch together with its hits, so the app's raycast of that point finds them.
class WebXrSession final : public ARSession {
 public:
  // The session to stand in for until the page reports an XR frame.
  explicit WebXrSession(std::shared_ptr<ARSession> fallback) : fallback_(std::move(fallback)) {}

  // The viewer of the latest XR frame: its pose (app's world), vertical field of view and screen.
  void Frame(Pose viewer, float verticalFieldOfView, Vector2 screen);
  // What the ray through `screenPoint` hit (app's world, nearest first); none when it hit nothing.
  void Hits(Vector2 screenPoint, std::vector<Vector3> points);
  // The XR session ended: the simulated room again.
  void End() { active_ = false; }
  bool Active() const { return active_; }

  bool Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) override;
  Vector3 KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const override;
  Pose CameraPose() const override;
  float VerticalFieldOfView() const override;
  Vector2 ScreenSize() const override;

 private:
  std::shared_ptr<ARSession> fallback_;
  bool active_ = false;
  Pose viewer_;
  float fieldOfView_ = 60;
  Vector2 screen_{1080, 1920};
  struct TouchHits {
    Vector2 point;
    std::vector<Vector3> points;
  };
  std::optional<TouchHits> hits_;
};

}  // namespace Pelmora::Platform::Web
