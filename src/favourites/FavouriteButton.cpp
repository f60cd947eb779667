#include "favourites/FavouriteButton.h"

#include "favourites/Favourites.h"

namespace Pelmora {

void FavouriteButton::SetContent(ContentPtr newContent) {
  content = std::move(newContent);
  SetState(content && Favourites::IsFavourite(*content), false);
  EnableForContent();
}

void FavouriteButton::EnableForContent() {
  // Without an artwork there is nothing to keep: the heart is shown but takes no tap, so it
  // never looks filled for something the store does not hold.
  for (const auto& visual : {stateON, stateOFF})
    if (visual) visual->interactable = content != nullptr;
}

void FavouriteButton::OnStart() {
  EnableForContent();
  ToggleButton::OnStart();
  // The events are this component's own members, so the listeners go with it.
  storeON_ = OnStateON.AddListener([this] { AddFavourite(); });
  storeOFF_ = OnStateOFF.AddListener([this] { RemoveFavourite(); });
}

void FavouriteButton::AddFavourite() {
  if (content) Favourites::AddFavourite(content);
}

void FavouriteButton::RemoveFavourite() {
  if (content) Favourites::RemoveFavourite(*content);
}

}  // namespace Pelmora
