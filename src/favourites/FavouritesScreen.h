#pragma once

#include <optional>
#include <string>

#include "app/AppController.h"
#include "favourites/FavouritesList.h"
#include "platform/scene/Object.h"

namespace Pelmora {

struct FavouritesListOptions {
  // The placeholder's text while there is no favourite.
  std::string emptyText = "You have no favourites yet.";
  // The question before a row's toggle switches off; none switches at once.
  std::optional<std::string> confirmRemove;
};

// Names of the list's parts, for whoever plays or draws the screen.
namespace FavouritesListObjects {
inline const std::string LIST = "FavouritesList";
inline const std::string ROW = "Row";
inline const std::string EMPTY = "Empty";
inline const std::string EMPTY_TEXT = "Text";
inline const std::string PREVIEW = "Preview";
inline const std::string OPEN = "Open";
}  // namespace FavouritesListObjects

// The favourites list under `parent`, which must lie under a canvas for the toggles' dialogs:
// an object "FavouritesList" with the list and its hidden row template "Row", and beside it
// the placeholder "Empty" (a label "Text"). A row has its preview picture "Preview" (an image with an
// aspect-ratio fitter), its main button "Open" and a favourite toggle that starts on;
// switching the toggle off removes the favourite and then the row.
FavouritesList& CreateFavouritesList(Platform::Object& parent, AppController& app,
                                     const FavouritesListOptions& options = {});

}  // namespace Pelmora
