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
  // The dialog's answers as the visitor reads them.
  std::string yesLabel = "Yes";
  std::string noLabel = "No";
};

// The names the toggle and its dialogs are built with, for whoever taps or reads them.
namespace FavouriteToggleNames {
inline constexpr const char* kToggle = "Favourite";
inline constexpr const char* kStateON = "StateON";
inline constexpr const char* kStateOFF = "StateOFF";
inline constexpr const char* kConfirmON = "ConfirmON";
inline constexpr const char* kConfirmOFF = "ConfirmOFF";
}  // namespace FavouriteToggleNames
namespace DialogNames {
inline constexpr const char* kText = "Text";
inline constexpr const char* kYes = "Yes";
inline constexpr const char* kNo = "No";
inline constexpr const char* kLabel = "Label";
}  // namespace DialogNames

// A hidden dialog template named `name` under `parent`: a Dialog, a label (kText) with the
// question, and buttons kYes and kNo (each with a label kLabel) bound to RespondYes and
// RespondNo.
Platform::Object& CreateDialogTemplate(Platform::Object& parent, std::string name, std::string question,
                                       std::string yes = "Yes", std::string no = "No");

// A favourite toggle under `parent`: an object kToggle with a FavouriteButton, its visuals
// kStateON and kStateOFF (each a Button), and a dialog template kConfirmON or kConfirmOFF for
// each question given. The templates sit inside the toggle's object, so a list row that
// copies the toggle copies its dialogs too. Dialogs appear under the nearest canvas above.
FavouriteButton& CreateFavouriteToggle(Platform::Object& parent, const FavouriteToggleOptions& options = {});

}  // namespace Pelmora
