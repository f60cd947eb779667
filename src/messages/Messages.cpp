/*
 * Shows and hides message panels by switching their objects on and off, and runs the callbacks
 * given at each showing. The registry finds a panel by its type's name and passes the call on; the
 * panel keeps its callbacks until the next Show replaces them. Hiding through the registry runs
 * the panel's own callback first and then raises the registry's event.
 */
#include "messages/Messages.h"

#include "platform/core/Log.h"
#include "platform/scene/Object.h"

namespace Pelmora {

void Message::Show(const OptionalText& message, const OptionalText& button, HideHandler onHide,
                   ButtonClickHandler onButtonClick) {
  if (messageText) messageText->text = message.value_or("");
  if (buttonText) buttonText->text = button.value_or(defaultButtonText);
  if (onButtonClick) {
    OnButtonClick = std::move(onButtonClick);
  } else {
    // The default click tests this handle when it runs, so it does nothing once the panel is gone.
    Platform::Handle<Message> self(this);
    OnButtonClick = [self] {
      if (self) self->Hide();
    };
  }
  OnHide = std::move(onHide);
  GetObject().SetActive(true);
}

void Message::Hide() {
  // Switched off before the callback, so that a Show made by the callback stays in effect.
  GetObject().SetActive(false);
  if (OnHide) {
    auto onHide = OnHide;  // the callback may show the panel again and replace it
    onHide();
  }
}

void Message::InvokeButton() {
  if (OnButtonClick) {
    // A copy runs, since the click may call Show, which replaces the stored function in mid-call.
    auto click = OnButtonClick;
    click();
  } else {
    Hide();
  }
}

Message* Messages::GetMessage(const std::string& type) const {
  Platform::Object* panel = GetObject().FindChild(type);
  return panel ? panel->GetComponent<Message>() : nullptr;
}

void Messages::ShowMessage(const std::string& type, const OptionalText& text, Message::HideHandler onHide) {
  ShowButtonMessage(type, text, std::nullopt, nullptr, std::move(onHide));
}

void Messages::ShowButtonMessage(const std::string& type, const OptionalText& text, const OptionalText& buttonText,
                                 Message::ButtonClickHandler onButtonClick, Message::HideHandler onHide) {
  Message* panel = GetMessage(type);
  if (!panel) {
    Platform::Log::Error("No message of type '" + type + "'.");
    return;
  }
  panel->Show(text, buttonText, std::move(onHide), std::move(onButtonClick));
}

void Messages::HideMessage(const std::string& type) {
  if (Message* panel = GetMessage(type)) {
    panel->Hide();
    OnHide.Raise(*panel);
  }
}

void Messages::HideMessages() {
  std::vector<Platform::Handle<Message>> shown;
  for (Message* panel : GetObject().GetComponentsInChildren<Message>(false)) shown.emplace_back(panel);
  // A hide callback may destroy or hide panels further on, so each is tested again at its turn.
  for (auto& panel : shown) {
    if (!panel || !panel->GetObject().ActiveInHierarchy()) continue;
    panel->Hide();
    if (panel) OnHide.Raise(*panel);
  }
}

}  // namespace Pelmora
