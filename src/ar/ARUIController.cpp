/*
 * Shows the state of the AR screen by writing an artwork's details into text widgets and switching
 * scene objects on and off. SetContent keeps the artwork and hands it on to the info panel and the
 * favourite button; SetSizes and ShowInfo then work from the kept one, so it has to be set before
 * them. Overlays that are not set in the scene are skipped. Messages go to one panel, either as a
 * plain notice or with a help button.
 */
#include "ar/ARUIController.h"

#include "ar/SizeChooser.h"
#include "favourites/FavouriteButton.h"
#include "messages/Dict.h"
#include "messages/MessagePanels.h"
#include "platform/scene/Object.h"
#include "platform/text/TextFormat.h"

namespace Pelmora {

void InfoPanel::SetText(const Platform::Handle<Platform::Text>& element, const std::string& text) {
  if (element) element->text = text;
}

void InfoPanel::SetContent(const ContentPtr& content) {
  // Null leaves the previous artwork's texts standing; it is ShowInfo that keeps the panel off
  // while there is no content.
  if (!content) return;
  // Metres on the record, centimetres on screen, width first.
  SetText(articleCode, articleCodePrefix + " " + content->articleCode.value_or(""));
  // A missing title is written as empty text, so the one of the artwork before does not stay.
  SetText(title, content->title.value_or(""));
  SetText(dimensions, dimensionPrefix + " " + Platform::FormatFloat(content->dimensions.x * 100.0f) + " cm x " +
                          Platform::FormatFloat(content->dimensions.y * 100.0f) + " cm");
  SetText(description, content->description.value_or(""));
  SetText(price, pricePrefix + " " + Platform::FormatFloat(content->price));
}

void InfoPanel::Remap(const Platform::RemapTable& table) {
  for (auto* handle : {&articleCode, &title, &dimensions, &description, &price}) handle->Remap(table);
}

void ARUIController::SetContent(const ContentPtr& newContent) {
  content = newContent;
  if (infoPanel) infoPanel->SetContent(content);
  if (favouriteButton) favouriteButton->SetContent(content);
}

void ARUIController::SetSizes(std::vector<DynamicContent::SizeOption> sizes) {
  // The chooser finds the current size by the kept content's variation, so that must already be
  // the artwork these sizes belong to.
  if (sizeChooser) sizeChooser->SetSizes(std::move(sizes), content);
}

void ARUIController::ShowInfo(bool show) {
  // Asking to show the panel without content switches it off instead.
  if (infoPanel) infoPanel->GetObject().SetActive(show && content != nullptr);
}

void ARUIController::ToggleInfo() {
  if (infoPanel) ShowInfo(!infoPanel->GetObject().ActiveSelf());
}

void ARUIController::ShowInstructions(bool show) {
  if (instructions) instructions->SetActive(show);
}

void ARUIController::ShowLoader(bool show) {
  if (loader) loader->SetActive(show);
}

void ARUIController::ShowWallButtons(bool canAdd, bool canRemove) {
  if (addButton) addButton->SetActive(canAdd);
  if (removeButton) removeButton->SetActive(canRemove);
  // Without its button the list could not be toggled shut, so it goes too. Being able to add does
  // not open it.
  if (!canAdd) ShowAddList(false);
}

void ARUIController::ShowAddList(bool show) {
  if (addList) addList->SetActive(show);
}

void ARUIController::ToggleAddList() { ShowAddList(!AddListShown()); }

bool ARUIController::AddListShown() const { return addList && addList->ActiveSelf(); }

// Closes one list per call and returns true if it did: with both open, the sizes go first and the
// favourites on the next call.
bool ARUIController::CloseOnBack() {
  if (sizeChooser && sizeChooser->IsOpen()) {
    sizeChooser->Close();
    return true;
  }
  if (!AddListShown()) return false;
  ShowAddList(false);
  return true;
}

void ARUIController::ShowNotice(const std::string& message) {
  if (!messages) return;
  const Language language = appController ? appController->GetLanguage() : Language::Default;
  messages->ShowMessage(MessagePanelNames::kWarning, Dict::GetHumanReadable(message, language));
}

void ARUIController::SetWarning(const std::optional<std::string>& message) {
  if (!messages) return;
  if (!message) {
    messages->HideMessage(MessagePanelNames::kWarning);
    return;
  }
  const Language language = appController ? appController->GetLanguage() : Language::Default;
  const std::string text = Dict::GetHumanReadable(*message, language);
  // The listener holds its own copy of the handle instead of `this`, and checks it when the button
  // is tapped. The help page is also asked for only then.
  Platform::Handle<AppController> controller = appController;
  messages->ShowButtonMessage(MessagePanelNames::kWarning, text, helpLabel, [controller] {
    if (controller) controller->LoadWebPageInApp(controller->GetHelpPage());
  });
}

// A new handle field needs its line here as well; `content` is artwork data and not a scene
// handle.
void ARUIController::Remap(const Platform::RemapTable& table) {
  appController.Remap(table);
  instructions.Remap(table);
  infoPanel.Remap(table);
  loader.Remap(table);
  favouriteButton.Remap(table);
  messages.Remap(table);
  sizeChooser.Remap(table);
  addButton.Remap(table);
  removeButton.Remap(table);
  addList.Remap(table);
}

void TopBar::Back() {
  if (appController) appController->Back();
}

}  // namespace Pelmora
