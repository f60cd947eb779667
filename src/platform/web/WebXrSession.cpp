/*
 * Answers AR queries from the state the page last reported while an XR session is active, and
 * passes them to the fallback otherwise. Frame turns the session active and Hits replaces the
 * stored touch, so Hits must run before the Raycast meant to find it. Without a fallback, Raycast
 * fails while inactive and the getters give the stored values.
 */
#include "platform/web/WebXrSession.h"

#include <emscripten/emscripten.h>

#include <cmath>

namespace Pelmora::Platform::Web {

Pose FromXr(Vector3 position, Quaternion orientation) {
  // Position (1, 2, -3) becomes (1, 2, 3); mirroring z reverses turns about x and y but not those
  // about z.
  return {{position.x, position.y, -position.z}, {-orientation.x, -orientation.y, orientation.z, orientation.w}};
}

void WebXrSession::Frame(Pose viewer, float verticalFieldOfView, Vector2 screen) {
  active_ = true;
  viewer_ = viewer;
  fieldOfView_ = verticalFieldOfView;
  screen_ = screen;
}

void WebXrSession::Hits(Vector2 screenPoint, std::vector<Vector3> points) {
  hits_ = TouchHits{screenPoint, std::move(points)};
}

bool WebXrSession::Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) {
  if (!active_) return fallback_ && fallback_->Raycast(screenPoint, hits, types);
  hits.clear();
  // Only the touch whose hits came: a ray nobody asked the browser about hit nothing known.
  constexpr float kSamePoint = 2;  // pixels
  // Hits for (100, 200) answer a ray at (101, 199), but not one at (103, 200).
  if (!hits_ || std::fabs(hits_->point.x - screenPoint.x) > kSamePoint ||
      std::fabs(hits_->point.y - screenPoint.y) > kSamePoint)
    return false;
  for (const Vector3& point : hits_->points) {
    // Measured from the latest frame's viewer, which may have moved since the touch.
    const Vector3 d = point - viewer_.position;
    hits.push_back({{point, {}}, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), TrackableType::PlaneWithinPolygon});
  }
  return !hits.empty();
}

Vector3 WebXrSession::KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const {
  // A hit-test result knows no edges of its surface.
  return active_ || !fallback_ ? hit.pose.position : fallback_->KeepOnSurface(hit, size);
}

Pose WebXrSession::CameraPose() const { return active_ || !fallback_ ? viewer_ : fallback_->CameraPose(); }
float WebXrSession::VerticalFieldOfView() const {
  return active_ || !fallback_ ? fieldOfView_ : fallback_->VerticalFieldOfView();
}
Vector2 WebXrSession::ScreenSize() const { return active_ || !fallback_ ? screen_ : fallback_->ScreenSize(); }

}  // namespace Pelmora::Platform::Web
