#include "favourites/FavouritesList.h"

#include "favourites/Favourites.h"

namespace Pelmora {

void FavouritesList::OnStart() {
  // A copy: switching a row's toggle off changes the store's list while the rows stay.
  const auto& favourites = Favourites::GetFavourites();
  Load(std::vector<ListItem>(favourites.begin(), favourites.end()));
}

}  // namespace Pelmora
