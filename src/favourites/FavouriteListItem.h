#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/AppController.h"
#include "content/Content.h"
#include "favourites/FavouriteButton.h"
#include "favourites/PreviewCache.h"
#include "favourites/UIList.h"
#include "platform/services/Texture.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// The row of one favourite: its preview picture, its title and size, its favourite toggle and
// a main button that opens it in the AR view. Every setting but the app controller may be left
// out. A row may be given other favourites in turn (a scrolling list reuses its rows).
class FavouriteListItem : public UIListItem {
 public:
  PELMORA_CLONEABLE(FavouriteListItem)

  Platform::Handle<AppController> appController;
  Platform::Handle<Platform::Image> image;
  Platform::Handle<Platform::AspectRatioFitter> aspectRatioFitter;
  Platform::Handle<Platform::Button> mainButton;
  Platform::Handle<FavouriteButton> favouriteButton;
  Platform::Handle<Platform::Text> title;
  Platform::Handle<Platform::Text> size;  // "70 × 100 cm": width by height
  // Where the preview comes from, shared with the other rows of the list; a row without one
  // keeps its own.
  std::shared_ptr<PreviewCache> previews;
  // What the main button does with the favourite instead of opening it in the AR view (the AR
  // view's own list hangs it beside the others).
  std::function<void(const ContentPtr&)> onOpen;

  // The row's item when it is a content record, else none.
  ContentPtr GetFavourite() const { return item.As<Content>(); }
  // The picture shown now, if it came.
  const std::shared_ptr<const Platform::Texture>& Preview() const;

  void Remap(const Platform::RemapTable& table) override;

 protected:
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void PopulateUI(const ListItem& shown) override;

 private:
  void LoadImage(const std::string& url);
  void SetPreview(const std::shared_ptr<const Platform::Texture>& texture);
  void OnMainButtonClick();

  ContentPtr favourite;
  PreviewCache::Hold preview_;
  bool ownPreviews_ = false;  // no list shares its previews: this row sweeps its own
  // A copied row starts without it and listens once it starts.
  Platform::ScopedConnection mainButtonTap_;
};

}  // namespace Pelmora
