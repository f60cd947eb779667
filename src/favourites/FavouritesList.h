#pragma once

#include "favourites/UIList.h"

namespace Pelmora {

// The list of the visitor's favourites, as the store held them when the list started; it does
// not follow later changes of the store.
class FavouritesList : public UIList {
 protected:
  void OnStart() override;
};

}  // namespace Pelmora
