#include "ar/ARController.h"

namespace Pelmora {

void ARController::ResetProcessState() {
  loadID.reset();
  loadVariationID.reset();
  loadDimensions = {};
}

}  // namespace Pelmora
