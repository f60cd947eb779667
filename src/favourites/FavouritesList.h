#pragma once

#include <cstdint>
#include <memory>

#include "favourites/PreviewCache.h"
#include "favourites/UIList.h"
#include "platform/core/Math.h"

namespace Pelmora {

// The list of the visitor's favourites in the store's order. It follows the store: a favourite
// removed (every size of its product with it) or added while the list shows goes from or comes
// to the list in the next frame. With a viewport it scrolls under the mouse wheel and a finger
// dragged over it, unless a dialog is open; its rows share their previews, decoded at most
// `previewSide` points a side.
class FavouritesList : public UIList {
 public:
  int previewSide = 0;  // zero: the network layer's own limit

  const PreviewCache* Previews() const { return previews_.get(); }

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnRowMade(UIListItem& row) override;

 private:
  std::vector<ListItem> StoredFavourites() const;
  void FollowInput();
  bool DialogOpen() const;

  std::shared_ptr<PreviewCache> previews_;
  std::uint64_t shownChanges_ = 0;
  // The finger that scrolls: where it went down, the scroll then, and whether it has moved
  // far enough to be a drag rather than a tap.
  bool tracking_ = false, dragging_ = false;
  Platform::Vector2 dragFrom_;
  float scrollFrom_ = 0;
};

}  // namespace Pelmora
