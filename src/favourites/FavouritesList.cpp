/*
 * Keeps the rows equal to the store's list and turns wheel and finger input into scrolling. Each
 * frame compares the store's change counter with the one last shown and, when they differ, copies
 * the list again and refreshes the rows. Input is followed after that, within the new list's
 * bounds, and the preview cache is swept last, told whether the rows stood still.
 */
#include "favourites/FavouritesList.h"

#include <cmath>

#include "favourites/Dialog.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/Favourites.h"
#include "platform/scene/Engine.h"

namespace Pelmora {

std::vector<ListItem> FavouritesList::StoredFavourites() const {
  // A copy: switching a row's toggle off changes the store's list while the rows stay.
  const auto& favourites = Favourites::GetFavourites();
  return std::vector<ListItem>(favourites.begin(), favourites.end());
}

void FavouritesList::OnStart() {
  // Made before Load, which makes rows and has OnRowMade hand each of them this pointer.
  previews_ = std::make_shared<PreviewCache>(previewSide);
  auto items = StoredFavourites();
  shownChanges_ = Favourites::Changes();
  Load(items);
}

void FavouritesList::OnRowMade(UIListItem& row) {
  if (auto* favourite = dynamic_cast<FavouriteListItem*>(&row)) favourite->previews = previews_;
}

void FavouritesList::OnFrame() {
  if (Favourites::Changes() != shownChanges_) {
    auto items = StoredFavourites();
    shownChanges_ = Favourites::Changes();
    Refresh(items);
  }
  // Taken after the refresh, so only scrolling by input counts as movement, not a clamp caused by
  // a shorter list.
  const float before = ScrollOffset();
  FollowInput();
  if (previews_) previews_->Sweep(GetEngine().Now(), ScrollOffset() == before);
}

bool FavouritesList::DialogOpen() const {
  const Platform::Scene* scene = GetObject().GetScene();
  return scene && !scene->FindComponents<Dialog>(false).empty();
}

void FavouritesList::FollowInput() {
  if (!viewport || !HasEngine()) return;
  const Platform::Input& input = GetEngine().GetInput();
  if (input.ScrollDelta() != 0 && viewport->Contains(input.ScrollPosition()) && !DialogOpen())
    ScrollTo(ScrollOffset() + input.ScrollDelta());

  if (input.TouchCount() == 0) {
    tracking_ = dragging_ = false;
    return;
  }
  const Platform::Touch& touch = input.GetTouch(0);
  if (touch.phase == Platform::TouchPhase::Began) {
    // Decided once, at touch-down: a finger that lands outside the viewport never scrolls, even if
    // it slides in later.
    tracking_ = viewport->Contains(touch.position) && !DialogOpen();
    dragging_ = false;
    dragFrom_ = touch.position;
    scrollFrom_ = ScrollOffset();
  }
  if (!tracking_ || touch.phase == Platform::TouchPhase::Canceled) return;
  // The rows follow the finger once it has gone further than a tap may (a finger moved up
  // pulls the rows up).
  const float moved = touch.position.y - dragFrom_.y;
  if (!dragging_ && std::fabs(moved) > Platform::Engine::kTapSlop) dragging_ = true;
  // Measured from the touch-down, not the last frame: scroll 100 and a finger moved from y 300 to
  // 340 give 140.
  if (dragging_) ScrollTo(scrollFrom_ + moved);
  if (touch.phase == Platform::TouchPhase::Ended) tracking_ = dragging_ = false;
}

}  // namespace Pelmora
