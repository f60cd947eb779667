#pragma once

#include "content/Content.h"
#include "favourites/ToggleButton.h"

namespace Pelmora {

// A ToggleButton bound to one content: switching on adds it to the favourites, switching off
// removes it. Without content its buttons take no taps.
class FavouriteButton : public ToggleButton {
 public:
  PELMORA_CLONEABLE(FavouriteButton)

  ContentPtr content;

  // Stores the content and shows whether it is a favourite, without notification.
  void SetContent(ContentPtr newContent);

 protected:
  // The toggle's first-frame step first, so its notification reaches only the scene's
  // listeners; only then does the store listen.
  void OnStart() override;

 private:
  void AddFavourite();
  void EnableForContent();
  Platform::ScopedConnection storeON_;
  Platform::ScopedConnection storeOFF_;
  void RemoveFavourite();
};

}  // namespace Pelmora
