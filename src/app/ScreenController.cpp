#include "app/ScreenController.h"

#include "platform/scene/Engine.h"

namespace Pelmora {

Platform::Screen* ScreenController::GetScreen() const {
  return HasEngine() ? GetEngine().GetServices().screen.get() : nullptr;
}

void ScreenController::OnStart() {
  Platform::Screen* screen = GetScreen();
  if (!screen) return;
  originalScreenOrientation = screen->Orientation();
  started_ = true;
  screen->SetOrientation(screenOrientation);
}

// A controller destroyed before its first frame forced nothing, so it has nothing to give back.
void ScreenController::OnDestroy() {
  if (started_) ResetScreenOrientation();
}

void ScreenController::ResetScreenOrientation() {
  if (Platform::Screen* screen = GetScreen()) screen->SetOrientation(originalScreenOrientation);
}

}  // namespace Pelmora
