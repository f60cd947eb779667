/*
 * Passes the components' AR calls on to the session in the engine's services, with a plain
 * fallback when there is no engine or session.
 */
#include "platform/services/Ar.h"

#include "platform/scene/Engine.h"

namespace Pelmora::Platform {

Vector3 ARSessionOrigin::CameraPosition() const {
  if (!HasEngine() || !GetEngine().GetServices().ar) return {};
  return GetEngine().GetServices().ar->CameraPose().position;
}

bool ARRaycastManager::Raycast(Vector2 screenPoint, std::vector<ARRaycastHit>& hits, TrackableType types) {
  // Cleared before the check, so a false return without a session leaves no hits from an earlier
  // call.
  hits.clear();
  if (!HasEngine() || !GetEngine().GetServices().ar) return false;
  return GetEngine().GetServices().ar->Raycast(screenPoint, hits, types);
}

Vector3 ARRaycastManager::KeepOnSurface(const ARRaycastHit& hit, Vector2 size) const {
  if (!HasEngine() || !GetEngine().GetServices().ar) return hit.pose.position;
  return GetEngine().GetServices().ar->KeepOnSurface(hit, size);
}

}  // namespace Pelmora::Platform
