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
  item.onOpen = options.onOpen;
  auto& preview = row.AddChild(Names::PREVIEW);
  item.image = &preview.AddComponent<Platform::Image>();
  auto& fitter = preview.AddComponent<Platform::AspectRatioFitter>();
  fitter.mode = Platform::AspectRatioFitter::Mode::FitInParent;
  item.aspectRatioFitter = &fitter;
  item.title = &row.AddChild(Names::TITLE).AddComponent<Platform::Text>();
  item.size = &row.AddChild(Names::SIZE).AddComponent<Platform::Text>();
  auto& open = row.AddChild(Names::OPEN);
  item.mainButton = &open.AddComponent<Platform::Button>();
  open.AddChild(Names::LABEL).AddComponent<Platform::Text>().text = options.openLabel;

  FavouriteToggleOptions toggle;
  toggle.state = true;  // every row shows a favourite
  toggle.confirmRemove = options.confirmRemove;
  toggle.yesLabel = options.yesLabel;
  toggle.noLabel = options.noLabel;
  // No Remove on switching off: the list follows the store, which drops every size of the
  // product at once, and a row is reused for the next favourite rather than destroyed.
  item.favouriteButton = &CreateFavouriteToggle(row, toggle);
  list.rowTemplate = &row;

  // Beside the list, not in it: clearing the list destroys every child but the template.
  auto& empty = parent.AddChild(Names::EMPTY);
  empty.SetActive(false);
  empty.AddChild(Names::EMPTY_TEXT).AddComponent<Platform::Text>().text = options.emptyText;
  list.whenEmpty = &empty;
  return list;
}

}  // namespace Pelmora
