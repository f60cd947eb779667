/*
 * Restores the orientation, shows the cover, and after the delay hides it and runs OnDone; the
 * controller and the cover are both optional.
 */
#include "app/ResetScreenOrientationThen.h"

#include "platform/scene/Object.h"

namespace Pelmora {

void ResetScreenOrientationThen::OnStart() {
  if (Platform::Object* cover = showDuringTransition.get()) cover->SetActive(false);
}

void ResetScreenOrientationThen::ResetThenDoIt() {
  if (ScreenController* controller = screenController.get()) controller->ResetScreenOrientation();
  if (Platform::Object* cover = showDuringTransition.get()) cover->SetActive(true);
  StartTask(ResetThenDoItTask());
}

Platform::Task<> ResetScreenOrientationThen::ResetThenDoItTask() {
  co_await Platform::WaitSeconds{delay};
  // Looked up again, since the cover may have been destroyed during the wait.
  if (Platform::Object* cover = showDuringTransition.get()) cover->SetActive(false);
  OnDone.Invoke();
}

}  // namespace Pelmora
