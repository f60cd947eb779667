#include "favourites/FavouriteButton.h"

#include "favourites/Favourites.h"

namespace Pelmora {

void FavouriteButton::SetContent(ContentPtr newContent) {
  content = std::move(newContent);
  SetState(content && Favourites::IsFavourite(*content), false);
}

void FavouriteButton::OnStart() {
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
