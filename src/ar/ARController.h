#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "ar/ARUIController.h"
#include "content/DynamicContent.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/services/Ar.h"

namespace Pelmora {

// The content scene's heart: loads the requested artwork when the scene starts and turns the
// visitor's touches into placement. A tap on a surface puts the artwork there, upright and
// facing the viewer; a longer drag moves it; a short tap on the placed artwork picks it up.
class ARController : public Platform::Component {
 public:
  PELMORA_CLONEABLE(ARController)

  // The pending load request, written only by AppController::LoadContentInScene and read when
  // a content scene starts; never cleared.
  static inline std::optional<std::string> loadID;
  static inline std::optional<std::string> loadVariationID;
  static inline Platform::Vector3 loadDimensions;
  static void ResetProcessState();

  // Scene settings.
  Platform::Handle<AppController> appController;
  Platform::Handle<ARUIController> arUIController;
  Platform::Handle<DynamicContent> dynamicContent;
  std::int32_t failedTouchesBeforeWarning = 2;
  std::optional<std::string> debugID;
  std::optional<std::string> debugVariationID;
  Platform::Vector3 debugDimensions;

  void LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID);
  void LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID,
                   Platform::Vector3 dimensions);
  void SetLoading(bool isLoading = true);
  void GoToContentPage();
  void MoveARObject(Platform::Vector3 position);
  void Warn(const std::optional<std::string>& message);
  // Makes another size the artwork's; it keeps its place on the wall and takes the new width
  // around its centre. False when the shop does not sell it (or nothing is loaded).
  bool ChooseSize(const std::string& variationID);
  // The same for the size of that width and height in metres.
  bool ChooseSize(Platform::Vector2 size);

  // What the runner reports.
  bool ContentPlaced() const { return contentPlaced; }
  bool Loading() const { return loading; }
  const ContentPtr& GetContent() const { return content; }

  void Remap(const Platform::RemapTable& table) override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnFrame() override;

 private:
  void ContentLoaded(const ContentPtr& loaded);
  void ContentError(const std::string& error);
  void SizesKnown();
  void SizeChosen(const ContentPtr& chosen);
  void HandleTouch();
  Platform::Vector3 CameraPosition() const;

  Platform::Handle<Platform::ARSessionOrigin> arSessionOrigin;
  Platform::Handle<Platform::ARRaycastManager> arRaycastManager;
  ContentPtr content;
  const float maxTapTime = 0.2f;
  float touchStartTime = 0;
  bool contentPlaced = false;
  bool contentPlacedDuringTouch = false;
  std::int32_t touchesWithoutPlacement = 0;
  bool loading = false;
  std::vector<Platform::ARRaycastHit> hits;
  Platform::ScopedConnection contentLoaded_;
  Platform::ScopedConnection contentError_;
  Platform::ScopedConnection sizes_;
  Platform::ScopedConnection sizeChosen_;
  Platform::ScopedConnection chooserChoice_;
};

}  // namespace Pelmora
