#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "ar/ARUIController.h"
#include "content/DynamicContent.h"
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"
#include "platform/services/Ar.h"

namespace Pelmora {

// The content scene's heart: loads the requested artwork when the scene starts and turns the
// visitor's touches into placement. A tap on a surface puts the artwork there, upright and
// facing the viewer; a longer drag moves it; a short tap on the placed artwork picks it up.
// More artworks may join it on the wall; one of them is selected (`dynamicContent` is its
// loader), and the touches, the overlays and the size chooser act on that one. A touch that
// begins on another placed artwork selects it.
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
  // Makes the display and loader of one more artwork in the scene; none: only one hangs.
  std::function<DynamicContent&(Platform::Scene&)> makeArtwork;
  std::size_t maxArtworks = 6;
  float artworkGap = 0.1f;  // metres between artworks hung side by side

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

  // Hangs one more artwork beside those on the wall, at its true size, once it has loaded; its
  // error, if it fails, shows and the others stay. Refused, with a message, when the wall holds
  // maxArtworks already; ignored while one is still being added or none is placed.
  enum class Adding { Started, WallFull, NotNow };
  Adding AddArtwork(const std::optional<std::string>& id, const std::optional<std::string>& variantID,
                    Platform::Vector3 dimensions);
  // Takes the selected artwork off the wall when another hangs there, and selects the last one.
  void RemoveSelectedArtwork();
  void SelectArtwork(std::size_t index);

  // What the runner reports.
  struct Hanging {
    Platform::Object* display = nullptr;
    bool placed = false;
  };
  // Every artwork in the order it came to the wall, the first one first.
  std::vector<Hanging> Artworks() const;
  std::size_t Selected() const { return selected_; }
  bool AddingArtwork() const { return adding_ != nullptr; }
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

  struct Hung {
    Platform::Handle<DynamicContent> loader;
    bool placed = false;
    std::vector<Platform::ScopedConnection> connections;
  };
  void Watch(DynamicContent& loader);
  Hung* Find(const DynamicContent* loader);
  void Loaded(DynamicContent& loader, const ContentPtr& loaded);
  void Failed(DynamicContent& loader, const std::string& error);
  // Makes artwork `index` the selected one, the state of the one before kept when `keep`.
  void Select(std::size_t index, bool keep);
  // The placed artwork under a screen point, the latest on top.
  std::optional<std::size_t> ArtworkAt(Platform::Vector2 screenPoint);
  // Where an artwork of `size` hangs beside the placed ones, not over any.
  Platform::Vector3 BesideThePlaced(Platform::Vector2 size) const;
  bool Overlaps(Platform::Vector3 position, Platform::Vector2 size, const DynamicContent* except) const;
  void UpdateWallButtons();
  static Platform::Vector2 SizeOnWall(const DynamicContent& loader);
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
  Platform::ScopedConnection chooserChoice_;
  std::vector<std::shared_ptr<Hung>> hung_;  // shared: a copied controller (none is) would not own them twice
  std::size_t selected_ = 0;
  bool selectedDuringTouch_ = false;
  DynamicContent* adding_ = nullptr;  // the artwork on its way to the wall
};

}  // namespace Pelmora
