#include "favourites/FavouritesScreen.h"

#include "favourites/FavouriteListItem.h"
#include "favourites/FavouriteToggle.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

FavouritesList& CreateFavouritesList(Platform::Object& parent, AppController& app,
                                     const FavouritesListOptions& options) {
  namespace Names = FavouritesListObjects;
  auto& object = parent.AddChild(Names::LIST);
  auto& list = object.AddComponent<FavouritesList>();

  auto& row = object.AddChild(Names::ROW);
  // Hidden before anything is added, so the template's components are never created.
  row.SetActive(false);
  auto& item = row.AddComponent<FavouriteListItem>();
  item.appController = &app;
  auto& preview = row.AddChild(Names::PREVIEW);
  item.image = &preview.AddComponent<Platform::Image>();
  auto& fitter = preview.AddComponent<Platform::AspectRatioFitter>();
  fitter.mode = Platform::AspectRatioFitter::Mode::FitInParent;
  item.aspectRatioFitter = &fitter;
  item.mainButton = &row.AddChild(Names::OPEN).AddComponent<Platform::Button>();

  FavouriteToggleOptions toggle;
  toggle.state = true;  // every row shows a favourite
  toggle.confirmRemove = options.confirmRemove;
  auto& favourite = CreateFavouriteToggle(row, toggle);
  favourite.OnStateOFF.Add(static_cast<UIListItem&>(item), &UIListItem::Remove);
  item.favouriteButton = &favourite;
  list.rowTemplate = &row;

  // Beside the list, not in it: clearing the list destroys every child but the template.
  auto& empty = parent.AddChild(Names::EMPTY);
  empty.SetActive(false);
  empty.AddChild(Names::EMPTY_TEXT).AddComponent<Platform::Text>().text = options.emptyText;
  list.whenEmpty = &empty;
  return list;
}

}  // namespace Pelmora
