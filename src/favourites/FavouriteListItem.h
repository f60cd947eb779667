#pragma once

#include <memory>
#include <string>

#include "app/AppController.h"
#include "content/Content.h"
#include "favourites/FavouriteButton.h"
#include "favourites/UIList.h"
#include "platform/core/Task.h"
#include "platform/services/Texture.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

// The row of one favourite: its preview picture, its favourite toggle and a main button that
// opens it in the AR view. Every setting but the app controller may be left out.
class FavouriteListItem : public UIListItem {
 public:
  PELMORA_CLONEABLE(FavouriteListItem)

  Platform::Handle<AppController> appController;
  Platform::Handle<Platform::Image> image;
  Platform::Handle<Platform::AspectRatioFitter> aspectRatioFitter;
  Platform::Handle<Platform::Button> mainButton;
  Platform::Handle<FavouriteButton> favouriteButton;

  // The row's item when it is a content record, else none.
  ContentPtr GetFavourite() const { return item.As<Content>(); }

  void Remap(const Platform::RemapTable& table) override;

 protected:
  void OnStart() override;
  void PopulateUI(const ListItem& shown) override;

 private:
  void LoadImage(const std::string& url);
  // The download lives in the task: ending the task early (the row goes) releases it.
  Platform::Task<> LoadImageTask(std::string url);
  void SetPreview(const std::shared_ptr<const Platform::Texture>& texture);
  void OnMainButtonClick();

  ContentPtr favourite;
  // A copied row starts without it and listens once it starts.
  Platform::ScopedConnection mainButtonTap_;
};

}  // namespace Pelmora
