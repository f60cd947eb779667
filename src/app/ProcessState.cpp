/*
 * Resets the process-wide state by calling the static reset of each class listed here. The fields
 * stay with their classes: a new static field belongs in its own class's reset, and a new class
 * with such state needs a call here.
 */
#include "app/ProcessState.h"

#include "app/AppController.h"
#include "ar/ARController.h"
#include "favourites/Favourites.h"
#include "links/BrowserController.h"
#include "links/LinkController.h"
#include "links/QRController.h"
#include "messages/Dict.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/text/Culture.h"

namespace Pelmora {

void ResetProcessState() {
  AppController::ResetProcessState();
  ARController::ResetProcessState();
  BrowserController::ResetProcessState();
  LinkController::ResetProcessState();
  QRController::ResetProcessState();
  Platform::DeepLinkReceiver::ResetProcessState();
  Platform::ScreenshotCapturer::ResetProcessState();
  Dict::ResetProcessState();
  Favourites::ResetProcessState();
  Platform::Culture::ResetProcessState();
}

}  // namespace Pelmora
