/*
 * Drives the AR view, in which one or more artworks hang on a wall and exactly one is selected to
 * be placed, dragged, resized or removed. Each artwork is a loader entered in hung_ by Watch, and
 * its events return through Loaded, Failed, SizesKnown and SizeChosen. The members dynamicContent,
 * content and contentPlaced describe the selected entry, and Select swaps them when the selection
 * moves. OnStart starts the first load, AddArtwork later ones, and OnFrame turns touches into
 * placing, dragging, selecting and picking up.
 */
#include "ar/ARController.h"

#include <algorithm>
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

// Clears the request that OnStart would otherwise load.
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
  // The raycast manager is taken from the origin's own object; without an origin it keeps the
  // value it had.
  if (arSessionOrigin) arRaycastManager = arSessionOrigin->GetObject().GetComponent<Platform::ARRaycastManager>();
}

// An enabled view counts the selected artwork as not placed, so the next touch places it instead
// of dragging it.
void ARController::OnEnable() { contentPlaced = false; }

void ARController::OnStart() {
  if (!dynamicContent) {
    Log::Error("No DynamicContent set.");
    return;
  }
  // Watched before either load below, so that a loader answering at once is still heard.
  Watch(*dynamicContent);
  if (arUIController && arUIController->sizeChooser)
    chooserChoice_ = arUIController->sizeChooser->OnChoose.Subscribe([this](const std::string& id) { ChooseSize(id); });
  if (loadID) {
    Log::Info("Scene loaded with ID/VariantID: " + *loadID + "/" + loadVariationID.value_or(""));
    LoadContent(loadID, loadVariationID, loadDimensions);
  }
  // With both IDs set this request is dropped while the first is still loading, because
  // LoadContent ignores calls then.
  if (debugID && !debugID->empty()) LoadContent(debugID, debugVariationID, debugDimensions);
}

void ARController::LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID) {
  LoadContent(id, variantID, {0, 0, 0});
}

void ARController::LoadContent(const std::optional<std::string>& id, const std::optional<std::string>& variantID,
                               Platform::Vector3 dimensions) {
  // A request made during a load is dropped, not queued.
  if (loading) return;
  if (!dynamicContent) {
    Log::Error("No DynamicContent in this scene. Cannot load here.");
    return;
  }
  // Set before the load starts: if the loader answered within the call, setting it afterwards
  // would leave the flag on with nothing loading.
  SetLoading(true);
  dynamicContent->LoadDynamicContent(id, variantID, dimensions);
}

void ARController::SetLoading(bool isLoading) {
  loading = isLoading;
  if (arUIController) arUIController->ShowLoader(isLoading);
}

// Appends an entry to hung_ and ties the loader's events to it. Load results and errors are passed
// on for any loader, since Loaded and Failed must also hear the one being added; size events count
// only for the selected artwork.
void ARController::Watch(DynamicContent& loader) {
  auto hung = std::make_shared<Hung>();
  hung->loader = &loader;
  // The connections go with the controller, and either side may be torn down first.
  DynamicContent* watched = &loader;
  hung->connections.push_back(
      loader.OnLoad.Subscribe([this, watched](const ContentPtr& loaded) { Loaded(*watched, loaded); }));
  hung->connections.push_back(
      loader.OnError.Subscribe([this, watched](const std::string& error) { Failed(*watched, error); }));
  // Size events of unselected artworks can be dropped because Select asks for the sizes again.
  hung->connections.push_back(loader.OnSizes.Subscribe([this, watched] {
    if (dynamicContent.get() == watched) SizesKnown();
  }));
  hung->connections.push_back(loader.OnSizeChosen.Subscribe([this, watched](const ContentPtr& chosen) {
    if (dynamicContent.get() == watched) SizeChosen(chosen);
  }));
  hung_.push_back(std::move(hung));
}

// Gives null for a loader that was not watched. Loaded uses the result unchecked, which holds
// because AddArtwork watches a loader before storing it in adding_.
ARController::Hung* ARController::Find(const DynamicContent* loader) {
  for (auto& hung : hung_)
    if (hung->loader.get() == loader) return hung.get();
  return nullptr;
}

// Handles two cases: the artwork being added is hung beside the others and selected, while a load
// of the selected artwork goes to ContentLoaded. A result from any other loader is ignored.
void ARController::Loaded(DynamicContent& loader, const ContentPtr& loaded) {
  if (&loader != adding_) {
    if (dynamicContent.get() == &loader) ContentLoaded(loaded);
    return;
  }
  adding_ = nullptr;
  if (arUIController) arUIController->ShowLoader(false);
  // Beside the others, turned as the selected one is: the same wall.
  const Platform::Quaternion facing = dynamicContent ? dynamicContent->GetObject().Rotation() : Platform::Quaternion{};
  Platform::Object& display = loader.GetObject();
  display.SetPosition(BesideThePlaced(SizeOnWall(loader)));
  display.SetRotation(facing);
  loader.ShowContent(true);
  // Marked only once the position is set. adding_ is already null here, so it is this flag that
  // keeps the newcomer out of the row and the overlap test while its own place is worked out.
  Find(&loader)->placed = true;
  Log::Info("Artwork added to the wall: " + loaded->id.value_or("") + "/" + loaded->variationID.value_or(""));
  // The newcomer is still the last entry, since adding and removing are both refused while adding_
  // is set.
  SelectArtwork(hung_.size() - 1);
}

void ARController::Failed(DynamicContent& loader, const std::string& error) {
  // An error from an artwork that is neither being added nor selected is still shown, but leaves
  // the loader display alone.
  if (&loader != adding_) {
    if (dynamicContent.get() == &loader)
      ContentError(error);
    else if (appController)
      appController->SetError(error, false);
    return;
  }
  // The artwork that did not come leaves the wall as it was.
  adding_ = nullptr;
  if (arUIController) arUIController->ShowLoader(false);
  if (appController) appController->SetError(error, false);
  for (auto at = hung_.begin(); at != hung_.end(); ++at)
    if ((*at)->loader.get() == &loader) {
      // This runs inside the loader's own OnError, so its object is destroyed later rather than
      // here.
      GetEngine().DestroyLater(loader.GetObject());
      // The erase invalidates the iterator, hence the break. The entry was appended last, so
      // selected_ still points at the same artwork.
      hung_.erase(at);
      break;
    }
  UpdateWallButtons();
}

ARController::Adding ARController::AddArtwork(const std::optional<std::string>& id,
                                              const std::optional<std::string>& variantID,
                                              Platform::Vector3 dimensions) {
  // The count includes an artwork still loading, so the limit cannot be passed while one is on its
  // way.
  if (hung_.size() >= maxArtworks) {
    Log::Warning("The wall holds " + std::to_string(maxArtworks) + " artworks already.");
    if (arUIController) arUIController->ShowNotice(Dict::Message::WALL_FULL);
    return Adding::WallFull;
  }
  const auto artworks = Artworks();
  const bool anyPlaced = std::any_of(artworks.begin(), artworks.end(), [](const Hanging& h) { return h.placed; });
  // Something must already be placed, because the newcomer is positioned from the row on the wall.
  // One addition runs at a time, and none during the first load.
  if (adding_ || loading || !makeArtwork || !anyPlaced || !GetObject().GetScene()) return Adding::NotNow;
  DynamicContent& loader = makeArtwork(*GetObject().GetScene());
  Watch(loader);
  // Set before the load begins, or an immediate answer would not be recognised as the newcomer's.
  adding_ = &loader;
  if (arUIController) arUIController->ShowLoader(true);
  Log::Info("Adding an artwork to the wall: " + id.value_or("") + "/" + variantID.value_or(""));
  loader.LoadDynamicContent(id, variantID, dimensions);
  return Adding::Started;
}

void ARController::RemoveSelectedArtwork() {
  // The last artwork stays, so there is one left to select. During an addition the last entry is
  // the unfinished newcomer, which the selection below would land on.
  if (hung_.size() < 2 || adding_) return;
  GetEngine().DestroyLater(hung_[selected_]->loader->GetObject());
  hung_.erase(hung_.begin() + static_cast<std::ptrdiff_t>(selected_));
  Log::Info("Artwork taken off the wall.");
  // The old state must not be kept: after the erase selected_ names another entry or none. With
  // three artworks and the first removed, index 0 is the former second, and its placed flag would
  // be overwritten with the removed one's.
  Select(hung_.size() - 1, false);
}

void ARController::SelectArtwork(std::size_t index) { Select(index, true); }

// Makes the entry at index the selected one; an index out of range or a loader that is gone
// changes nothing. With keep, the live contentPlaced is first written back to the entry being
// left, as touches update only the member.
void ARController::Select(std::size_t index, bool keep) {
  if (index >= hung_.size() || !hung_[index]->loader) return;
  if (keep && selected_ < hung_.size()) hung_[selected_]->placed = contentPlaced;
  selected_ = index;
  dynamicContent = hung_[index]->loader.get();
  contentPlaced = hung_[index]->placed;
  content = dynamicContent->GetContent();
  if (content) {
    if (arUIController) {
      arUIController->SetContent(content);
      arUIController->ShowInfo(true);
    }
    BrowserController::Url = content->webPage;
    // dynamicContent is already switched, so the check in Watch lets the answer through to
    // SizesKnown.
    dynamicContent->LoadSizes();
  }
  UpdateWallButtons();
}

// Lists the artworks whose loaders still exist. For the selected one contentPlaced is used,
// because its entry's own flag may be out of date until Select writes it back.
std::vector<ARController::Hanging> ARController::Artworks() const {
  std::vector<Hanging> artworks;
  for (std::size_t i = 0; i < hung_.size(); ++i)
    if (hung_[i]->loader)
      artworks.push_back({&hung_[i]->loader->GetObject(), i == selected_ ? contentPlaced : hung_[i]->placed});
  return artworks;
}

void ARController::UpdateWallButtons() {
  const auto artworks = Artworks();
  const bool anyPlaced = std::any_of(artworks.begin(), artworks.end(), [](const Hanging& h) { return h.placed; });
  // Adding needs a factory and something placed, removing needs a second artwork, in line with
  // AddArtwork and RemoveSelectedArtwork.
  if (arUIController) arUIController->ShowWallButtons(makeArtwork && anyPlaced, artworks.size() > 1);
}

// The world x scale is the width and the picture ratio is height over width: a width of 0.8 with a
// ratio of 1.5 gives 0.8 by 1.2.
Platform::Vector2 ARController::SizeOnWall(const DynamicContent& loader) {
  const Platform::Object& display = loader.GetObject();
  const float width = display.LossyScale().x;
  // A model has no picture: it counts as a square.
  return {width, width * (loader.PictureRatio() > 0 ? loader.PictureRatio() : 1.0f)};
}

// Compares rectangles in the plane of the wall, taking the selected artwork's right and the
// world's up as axes; depth is ignored.
bool ARController::Overlaps(Platform::Vector3 position, Platform::Vector2 size, const DynamicContent* except) const {
  const Platform::Quaternion facing = dynamicContent ? dynamicContent->GetObject().Rotation() : Platform::Quaternion{};
  const Platform::Vector3 right = facing * Platform::Vector3{1, 0, 0}, up{0, 1, 0};
  const auto artworks = Artworks();
  for (std::size_t i = 0; i < hung_.size(); ++i) {
    const DynamicContent* other = hung_[i]->loader.get();
    if (!other || other == except || !artworks[i].placed) continue;
    const Platform::Vector3 apart = position - other->GetObject().Position();
    const Platform::Vector2 otherSize = SizeOnWall(*other);
    // Two overlap only if their centres are closer than half the summed sizes on both axes. Two
    // widths of 0.6 overlap at 0.55 apart but not at 0.6; the small tolerance lets edges touch
    // despite rounding.
    if (std::abs(Platform::Dot(apart, right)) < (size.x + otherSize.x) / 2 - 1e-4f &&
        std::abs(Platform::Dot(apart, up)) < (size.y + otherSize.y) / 2 - 1e-4f)
      return true;
  }
  return false;
}

// Finds a centre for an artwork of this size at one end of the row, and needs a selected artwork
// to measure from. Distances run along the wall with the selected one at 0.
Platform::Vector3 ARController::BesideThePlaced(Platform::Vector2 size) const {
  const Platform::Object& reference = dynamicContent->GetObject();
  const Platform::Vector3 origin = reference.Position();
  // The viewer's right: an artwork facing them has its own right on their left.
  const Platform::Vector3 right = reference.Rotation() * Platform::Vector3{-1, 0, 0};
  // The row of placed artworks along the wall, measured from the selected one.
  float leftEnd = 0, rightEnd = 0;
  const auto artworks = Artworks();
  for (std::size_t i = 0; i < hung_.size(); ++i) {
    if (!artworks[i].placed || hung_[i]->loader.get() == adding_) continue;
    const float along = Platform::Dot(artworks[i].display->Position() - origin, right);
    const float half = SizeOnWall(*hung_[i]->loader).x / 2;
    leftEnd = std::min(leftEnd, along - half);
    rightEnd = std::max(rightEnd, along + half);
  }
  // With the selected artwork 0.6 wide, another 0.6 wide at 0.7, a gap of 0.1 and a newcomer 0.4
  // wide, the row runs from -0.3 to 1.0, so the candidates are 1.3 and -0.6.
  const float toRight = rightEnd + artworkGap + size.x / 2, toLeft = leftEnd - artworkGap - size.x / 2;
  // The end nearer the first artwork first, so that the group grows about where the visitor
  // hung it rather than off to one side.
  const float first =
      hung_.front()->loader ? Platform::Dot(hung_.front()->loader->GetObject().Position() - origin, right) : 0;
  std::vector<float> sides = {toRight, toLeft};
  // If the first artwork is at 0, -0.6 is nearer than 1.3 and is tried first. On a tie the right
  // side stays first.
  if (std::abs(toLeft - first) < std::abs(toRight - first)) std::swap(sides[0], sides[1]);
  for (const float along : sides) {
    Platform::Vector3 at = origin + right * along;
    // The surface keeps it off the ceiling and the floor; if it also moves it along the wall
    // onto another, that side is full.
    if (arRaycastManager) {
      Platform::ARRaycastHit hit;
      hit.pose.position = at;
      at = arRaycastManager->KeepOnSurface(hit, size);
    }
    if (!Overlaps(at, size, adding_)) return at;
  }
  // Both ends reach past the wall's edges: beside the row all the same, at the height it allows.
  Platform::Vector3 at = origin + right * sides[0];
  if (arRaycastManager) {
    Platform::ARRaycastHit hit;
    hit.pose.position = at;
    // Only the height is taken over, because the shift along the wall is what put it onto another
    // artwork.
    at.y = arRaycastManager->KeepOnSurface(hit, size).y;
  }
  return at;
}

// Casts onto the detected surfaces, not the artworks, then tests which placed artwork covers the
// nearest reported point. Later entries are tested first and so win where two overlap.
std::optional<std::size_t> ARController::ArtworkAt(Platform::Vector2 screenPoint) {
  std::vector<Platform::ARRaycastHit> found;
  if (!arRaycastManager || !arRaycastManager->Raycast(screenPoint, found, Platform::TrackableType::All) ||
      found.empty())
    return std::nullopt;
  const Platform::Vector3 point = found.front().pose.position;
  const auto artworks = Artworks();
  for (std::size_t i = artworks.size(); i-- > 0;) {
    if (!artworks[i].placed) continue;
    const Platform::Object& display = *artworks[i].display;
    // Undoes position and rotation but not scale, so the result compares directly with half the
    // size: 0.25 sideways is inside a width of 0.6, 0.35 is not.
    const Platform::Vector3 local = display.Rotation().Inverse() * (point - display.Position());
    const Platform::Vector2 size = SizeOnWall(*hung_[i]->loader);
    if (std::abs(local.x) <= size.x / 2 && std::abs(local.y) <= size.y / 2) return i;
  }
  return std::nullopt;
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
  // The browser address follows the selected artwork; Select and SizeChosen update it too.
  BrowserController::Url = content->webPage;
  if (dynamicContent) dynamicContent->LoadSizes();
}

void ARController::SizesKnown() {
  if (arUIController && dynamicContent) arUIController->SetSizes(dynamicContent->Sizes());
}

bool ARController::ChooseSize(const std::string& variationID) {
  return dynamicContent && dynamicContent->ChooseSize(variationID);
}

// Orientation counts, so 0.5 by 0.7 does not match 0.7 by 0.5. The first match within half a
// millimetre on both sides is chosen, and false means there was none.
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
    // Sends the size list again after the new content is set.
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
  if (engine.IsPointerOverUI() || engine.IsUISelected()) {
    // A drag may end over a panel; its touch is over all the same, or the next tap would not
    // pick the artwork up.
    const Platform::Input& input = GetEngine().GetInput();
    if (input.TouchCount() == 1 &&
        (input.GetTouch(0).phase == TouchPhase::Ended || input.GetTouch(0).phase == TouchPhase::Canceled))
      contentPlacedDuringTouch = selectedDuringTouch_ = false;
    return;
  }
  HandleTouch();
}

// Reads one-finger gestures. With nothing placed, putting a finger down places the artwork; once
// placed, a long touch that moves drags it and a short tap picks it up to be placed anew. Other
// touch counts are ignored.
void ARController::HandleTouch() {
  Platform::Input& input = GetEngine().GetInput();
  if (input.TouchCount() != 1) return;
  Log::Info("Touch");
  const Platform::Touch& touch = input.GetTouch(0);
  const float now = GetEngine().Time();
  if (touch.phase == TouchPhase::Began) touchStartTime = now;
  // Parts a tap from a drag: with a maxTapTime of 0.2, a touch begun at 10.0 picks up if it ends
  // at 10.1 and drags if it moves at 10.3.
  const float deadline = touchStartTime + maxTapTime;
  // A finger put down on another artwork on the wall selects it; it then drags that one.
  if (touch.phase == TouchPhase::Began && contentPlaced && hung_.size() > 1)
    if (const auto under = ArtworkAt(touch.position); under && *under != selected_) {
      // ArtworkAt returns placed artworks only, so contentPlaced is true after this and the same
      // touch-down does not also place something.
      SelectArtwork(*under);
      // Keeps the end of a short selecting tap from picking up the artwork just selected.
      selectedDuringTouch_ = true;
    }

  const bool raycast =
      contentPlaced ? (touch.phase == TouchPhase::Moved && now > deadline) : touch.phase == TouchPhase::Began;
  if (raycast) {
    const bool hit = arRaycastManager &&
                     arRaycastManager->Raycast(touch.position, hits, Platform::TrackableType::All) && !hits.empty();
    if (hit) {
      Log::Info("AR placement");
      // Without this, quickly lifting the finger that placed the artwork would count as a tap and
      // take it down again.
      contentPlacedDuringTouch = true;
      touchesWithoutPlacement = 0;
      // Whole on the wall: a tap near the ceiling hangs the artwork below it, not through it.
      const Platform::Vector2 size =
          content ? Platform::Vector2{content->dimensions.x, content->dimensions.y} : Platform::Vector2{};
      MoveARObject(arRaycastManager->KeepOnSurface(hits.front(), size));
      if (arUIController) arUIController->ShowInstructions(false);
      contentPlaced = true;
      UpdateWallButtons();
      Warn(std::nullopt);
    } else if (!(now > deadline)) {
      Log::Info("Failed AR placement");
      // Misses while dragging come after the deadline and are not counted. With a limit of 3, the
      // fourth miss in a row warns and the count starts over.
      ++touchesWithoutPlacement;
      if (touchesWithoutPlacement > failedTouchesBeforeWarning) {
        Warn(Dict::Error::NOT_ENOUGH_DATAPOINTS);
        touchesWithoutPlacement = 0;
      }
    }
  } else if (contentPlaced && touch.phase == TouchPhase::Ended && !contentPlacedDuringTouch && !selectedDuringTouch_ &&
             now < deadline) {
    // The artwork is hidden but stays selected and in hung_, so the next touch-down places it
    // again.
    if (dynamicContent) dynamicContent->ShowContent(false);
    contentPlaced = false;
    UpdateWallButtons();
  }
  // Cleared last, since the pick-up test above still needs both flags when the touch ends.
  if (touch.phase == TouchPhase::Ended) contentPlacedDuringTouch = selectedDuringTouch_ = false;
}

// Falls back from the session origin to the AR service's camera pose, then to the zero vector.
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

// A null message clears the warning, as after a successful placement.
void ARController::Warn(const std::optional<std::string>& message) {
  Log::Warning(message.value_or(""));
  if (arUIController) arUIController->SetWarning(message);
}

}  // namespace Pelmora
