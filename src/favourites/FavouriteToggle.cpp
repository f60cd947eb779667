/*
 * Builds the favourite toggle and its confirmation dialogs as objects in the scene, without a
 * prepared layout. The toggle gets one button for each state and, for each question given, a
 * hidden dialog that it keeps as its confirmation template. AddButton makes the buttons of both.
 */
#include "favourites/FavouriteToggle.h"

#include "favourites/Dialog.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

using namespace FavouriteToggleNames;
using namespace DialogNames;

namespace {

// Without a label no text child is made, as for the toggle's two visuals.
Platform::Button& AddButton(Platform::Object& parent, std::string name, std::optional<std::string> label = {}) {
  auto& object = parent.AddChild(std::move(name));
  auto& button = object.AddComponent<Platform::Button>();
  if (label) object.AddChild(kLabel).AddComponent<Platform::Text>().text = std::move(*label);
  return button;
}

}  // namespace

Platform::Object& CreateDialogTemplate(Platform::Object& parent, std::string name, std::string question,
                                       std::string yes, std::string no) {
  auto& object = parent.AddChild(std::move(name));
  // Hidden before anything is added, so the template's components are never created.
  object.SetActive(false);
  auto& dialog = object.AddComponent<Dialog>();
  object.AddChild(kText).AddComponent<Platform::Text>().text = std::move(question);
  AddButton(object, kYes, std::move(yes)).onClick.Add(dialog, &Dialog::RespondYes);
  AddButton(object, kNo, std::move(no)).onClick.Add(dialog, &Dialog::RespondNo);
  return object;
}

FavouriteButton& CreateFavouriteToggle(Platform::Object& parent, const FavouriteToggleOptions& options) {
  auto& object = parent.AddChild(kToggle);
  auto& toggle = object.AddComponent<FavouriteButton>();
  // Set as a plain field, not through SetState, so building the toggle announces nothing.
  toggle.state = options.state;
  toggle.stateON = &AddButton(object, kStateON);
  toggle.stateOFF = &AddButton(object, kStateOFF);
  // Without a question no template is made and the setting keeps its default, so switching on asks
  // nothing; removal below works alike.
  if (options.confirmAdd)
    toggle.confirmON =
        &CreateDialogTemplate(object, kConfirmON, *options.confirmAdd, options.yesLabel, options.noLabel);
  if (options.confirmRemove)
    toggle.confirmOFF =
        &CreateDialogTemplate(object, kConfirmOFF, *options.confirmRemove, options.yesLabel, options.noLabel);
  return toggle;
}

}  // namespace Pelmora
