#include "ar/ARController.h"

#include <cmath>

#include "ar/SizeChooser.h"
#include "links/BrowserController.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Object.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

using Platform::Log;
using Platform::TouchPhase;

void ARController::ResetProcessState() {
  loadID.reset();
  loadVariationID.reset();
  loadDimensions = {};
}

void ARController::Remap(const Platform::RemapTable& table) {
  appController.Remap(table);
  arUIController.Remap(table);
  dynamicContent.Remap(table);
  arSessionOrigin.Remap(table);
  arRaycastManager.Remap(table);
}

void ARController::OnCreate() {
  arSessionOrigin = GetObject().GetComponentInChildren<Platform::ARSessionOrigin>();
  if (arSessionOrigin) arRaycastManager = arSessionOrigin->GetObject().GetComponent<Platform::ARRaycastManager>();
}

void ARController::OnEnable() { contentPlaced = false; }

void ARController::OnStart() {
  if (!dynamicContent) {
    Log::Error("No DynamicContent set.");
    return;
  }
  // The connections go with the controller, and either side may be torn down first.
  contentLoaded_ = dynamicContent->OnLoad.Subscribe([this](const ContentPtr& loaded) { ContentLoaded(loaded); });
  contentError_ = dynamicContent->OnError.Subscribe([this](const std::string& error) { ContentError(error); });
  sizes_ = dynamicContent->OnSizes.Subscribe([this] { SizesKnown(); });
  sizeChosen_ = dynamicContent->OnSizeChosen.Subscribe([this](const ContentPtr& chosen) { SizeChosen(chosen); });
  if (arUIController && arUIController->sizeChooser)
    chooserChoice_ = arUIController->sizeChooser->OnChoose.Subscribe([this](const std::string& id) { ChooseSize(id); });
  if (loadID) {
    Log::Info("Scene loaded with ID/VariantID: " + *loadID + "/" + loadVariationID.value_or(""));
    LoadContent(loadID, loadVariationID, loadDimensions);
  }
  if (debugID && !debugID->empty()) LoadContent(debugID, debugVariationID, debugDimensions);
}

void ARController::LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID) {
  LoadContent(id, variantID, {0, 0, 0});
}

void ARController::LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID,
                               Platform::Vector3 dimensions) {
  if (loading) return;
  if (!dynamicContent) {
    Log::Error("No DynamicContent in this scene. Cannot load here.");
    return;
  }
  SetLoading(true);
  dynamicContent->LoadDynamicContent(id, variantID, dimensions);
}

void ARController::SetLoading(bool isLoading) {
  loading = isLoading;
  if (arUIController) arUIController->ShowLoader(isLoading);
}

void ARController::ContentLoaded(const ContentPtr& loaded) {
  content = loaded;
  SetLoading(false);
  if (arUIController) {
    arUIController->SetContent(content);
    arUIController->ShowInfo(true);
    arUIController->ShowInstructions(true);
  }
  Log::Info("Setting webpage to " + content->webPage.value_or(""));
  BrowserController::Url = content->webPage;
  if (dynamicContent) dynamicContent->LoadSizes();
}

void ARController::SizesKnown() {
  if (arUIController && dynamicContent) arUIController->SetSizes(dynamicContent->Sizes());
}

bool ARController::ChooseSize(const std::string& variationID) {
  return dynamicContent && dynamicContent->ChooseSize(variationID);
}

bool ARController::ChooseSize(Platform::Vector2 size) {
  if (!dynamicContent) return false;
  // Centimetres on screen and in the shop: a size matches to the millimetre.
  for (const auto& option : dynamicContent->Sizes())
    if (std::abs(option.dimensions.x - size.x) < 0.0005f && std::abs(option.dimensions.y - size.y) < 0.0005f)
      return dynamicContent->ChooseSize(option.variationID);
  return false;
}

void ARController::SizeChosen(const ContentPtr& chosen) {
  content = chosen;
  Log::Info("Size chosen: " + Platform::FormatVector(chosen->dimensions));
  if (arUIController) {
    arUIController->SetContent(content);
    SizesKnown();
  }
  BrowserController::Url = content->webPage;
}

void ARController::ContentError(const std::string& error) {
  // Later load requests in this scene are still ignored until a load completes, but the
  // loader goes: nothing is loading any more, and it would stay under the error for good.
  if (arUIController) arUIController->ShowLoader(false);
  if (appController) appController->SetError(error, false);
}

void ARController::GoToContentPage() {
  if (!content) {
    Log::Error("No content loaded. Cannot go to webpage.");
    return;
  }
  if (appController) appController->LoadWebPageInApp(content->webPage);
}

void ARController::OnFrame() {
  const Platform::Engine& engine = GetEngine();
  if (engine.IsPointerOverUI() || engine.IsUISelected()) return;
  HandleTouch();
}

void ARController::HandleTouch() {
  Platform::Input& input = GetEngine().GetInput();
  if (input.TouchCount() != 1) return;
  Log::Info("Touch");
  const Platform::Touch& touch = input.GetTouch(0);
  const float now = GetEngine().Time();
  if (touch.phase == TouchPhase::Began) touchStartTime = now;
  const float deadline = touchStartTime + maxTapTime;

  const bool raycast =
      contentPlaced ? (touch.phase == TouchPhase::Moved && now > deadline) : touch.phase == TouchPhase::Began;
  if (raycast) {
    const bool hit = arRaycastManager &&
                     arRaycastManager->Raycast(touch.position, hits, Platform::TrackableType::All) && !hits.empty();
    if (hit) {
      Log::Info("AR placement");
      contentPlacedDuringTouch = true;
      touchesWithoutPlacement = 0;
      // Whole on the wall: a tap near the ceiling hangs the artwork below it, not through it.
      const Platform::Vector2 size =
          content ? Platform::Vector2{content->dimensions.x, content->dimensions.y} : Platform::Vector2{};
      MoveARObject(arRaycastManager->KeepOnSurface(hits.front(), size));
      if (arUIController) arUIController->ShowInstructions(false);
      contentPlaced = true;
      Warn(std::nullopt);
    } else if (!(now > deadline)) {
      Log::Info("Failed AR placement");
      ++touchesWithoutPlacement;
      if (touchesWithoutPlacement > failedTouchesBeforeWarning) {
        Warn(Dict::Error::NOT_ENOUGH_DATAPOINTS);
        touchesWithoutPlacement = 0;
      }
    }
  } else if (contentPlaced && touch.phase == TouchPhase::Ended && !contentPlacedDuringTouch && now < deadline) {
    if (dynamicContent) dynamicContent->ShowContent(false);
    contentPlaced = false;
  }
  if (touch.phase == TouchPhase::Ended) contentPlacedDuringTouch = false;
}

Platform::Vector3 ARController::CameraPosition() const {
  if (arSessionOrigin) return arSessionOrigin->CameraPosition();
  const auto& ar = GetEngine().GetServices().ar;
  return ar ? ar->CameraPose().position : Platform::Vector3{};
}

void ARController::MoveARObject(Platform::Vector3 position) {
  if (!dynamicContent) return;
  Platform::Object& target = dynamicContent->GetObject();
  target.SetPosition(position);
  // Face the camera, but only by turning about the vertical axis: the artwork stays upright.
  const Platform::Quaternion facing = Platform::Quaternion::LookRotation(CameraPosition() - position);
  target.SetRotation(Platform::Quaternion::Euler(0, facing.EulerAngles().y, 0));
  dynamicContent->ShowContent(true);
}

void ARController::Warn(const std::optional<std::string>& message) {
  Log::Warning(message.value_or(""));
  if (arUIController) arUIController->SetWarning(message);
}

}  // namespace Pelmora
