#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/AppController.h"
#include "content/Content.h"
#include "favourites/FavouritesList.h"
#include "platform/scene/Object.h"

namespace Pelmora {

struct FavouritesListOptions {
  // The placeholder's text while there is no favourite.
  std::string emptyText = "You have no favourites yet.";
  // The question before a row's toggle switches off; none switches at once.
  std::optional<std::string> confirmRemove;
  // The main button's label.
  std::string openLabel = "View";
  std::string yesLabel = "Yes";
  std::string noLabel = "No";
  // What a row's main button does with its favourite; none: opens it in the AR view.
  std::function<void(const ContentPtr&)> onOpen;
};

// Names of the list's parts, for whoever plays or draws the screen.
namespace FavouritesListObjects {
inline const std::string LIST = "FavouritesList";
inline const std::string ROW = "Row";
inline const std::string EMPTY = "Empty";
inline const std::string EMPTY_TEXT = "Text";
inline const std::string PREVIEW = "Preview";
inline const std::string OPEN = "Open";
inline const std::string TITLE = "Title";
inline const std::string SIZE = "Size";
inline const std::string LABEL = "Label";
}  // namespace FavouritesListObjects

// The favourites list under `parent`, which must lie under a canvas for the toggles' dialogs:
// an object "FavouritesList" with the list and its hidden row template "Row", and beside it
// the placeholder "Empty" (a label "Text"). A row has its preview picture "Preview" (an image with an
// aspect-ratio fitter), the labels "Title" and "Size", its main button "Open" (with a label
// "Label") and a favourite toggle that starts on; switching the toggle off removes the
// favourite, and the list, following the store, its row. Whoever builds the screen gives the
// parts their rectangles and the list its viewport.
FavouritesList& CreateFavouritesList(Platform::Object& parent, AppController& app,
                                     const FavouritesListOptions& options = {});

}  // namespace Pelmora
