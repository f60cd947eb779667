#pragma once

#include <optional>
#include <string>

#include "favourites/FavouriteButton.h"
#include "platform/scene/Object.h"

namespace Pelmora {

struct FavouriteToggleOptions {
  // The toggle's `state` setting.
  bool state = false;
  // The question of the dialog that confirms adding or removing; none switches without asking.
  std::optional<std::string> confirmAdd;
  std::optional<std::string> confirmRemove;
};

// A hidden dialog template named `name` under `parent`: a Dialog, a label "Text" with the
// question, and buttons "Yes" and "No" (each with a label "Label") bound to RespondYes and
// RespondNo.
Platform::Object& CreateDialogTemplate(Platform::Object& parent, std::string name, std::string question);

// A favourite toggle under `parent`: an object "Favourite" with a FavouriteButton, its visuals
// "StateON" and "StateOFF" (each a Button), and a dialog template "ConfirmON" or "ConfirmOFF"
// for each question given. The templates sit inside the toggle's object, so a list row that
// copies the toggle copies its dialogs too. Dialogs appear under the nearest canvas above.
FavouriteButton& CreateFavouriteToggle(Platform::Object& parent, const FavouriteToggleOptions& options = {});

}  // namespace Pelmora
