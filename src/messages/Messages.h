#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

using OptionalText = std::optional<std::string>;

// One message panel: a text and one button. Shown or hidden is its object's active state.
class Message : public Platform::Component {
 public:
  PELMORA_CLONEABLE(Message)
  using ButtonClickHandler = std::function<void()>;
  using HideHandler = std::function<void()>;

  Platform::Handle<Platform::Text> messageText;
  Platform::Handle<Platform::Text> buttonText;
  // The button's label when a caller gives none; the screen sets it in the visitor's language.
  std::string defaultButtonText = "X";
  ButtonClickHandler OnButtonClick;
  HideHandler OnHide;

  void Show(const OptionalText& message = std::nullopt, const OptionalText& button = std::nullopt,
            HideHandler onHide = nullptr, ButtonClickHandler onButtonClick = nullptr);
  void Hide();
  // What the panel's button does; the scene wires the button to it.
  void InvokeButton();

  void Remap(const Platform::RemapTable& table) override {
    messageText.Remap(table);
    buttonText.Remap(table);
  }
};

// The registry of a screen's message panels: its child objects, each named after its type.
class Messages : public Platform::Component {
 public:
  PELMORA_CLONEABLE(Messages)
  using HideHandler = std::function<void(Message&)>;

  // Raised after a panel has been hidden through this registry.
  Platform::Event<Message&> OnHide;

  void ShowMessage(const std::string& type, const OptionalText& text = std::nullopt,
                   Message::HideHandler onHide = nullptr);
  void ShowButtonMessage(const std::string& type, const OptionalText& text = std::nullopt,
                         const OptionalText& buttonText = std::nullopt,
                         Message::ButtonClickHandler onButtonClick = nullptr, Message::HideHandler onHide = nullptr);
  void HideMessage(const std::string& type);
  void HideMessages();

 private:
  Message* GetMessage(const std::string& type) const;
};

}  // namespace Pelmora
