#include "messages/MessagePanels.h"

namespace Pelmora {

Messages& CreateMessagePanels(Platform::Object& parent, std::initializer_list<std::string> types) {
  auto& registry = parent.AddChild("Messages");
  auto& messages = registry.AddComponent<Messages>();
  for (const auto& type : types) {
    auto& panel = registry.AddChild(type);
    panel.SetActive(false);
    auto& message = panel.AddComponent<Message>();
    message.messageText = &panel.AddChild("Text").AddComponent<Platform::Text>();
    auto& buttonObject = panel.AddChild("Button");
    auto& button = buttonObject.AddComponent<Platform::Button>();
    message.buttonText = &buttonObject.AddChild("Label").AddComponent<Platform::Text>();
    button.onClick.Add(message, &Message::InvokeButton);
  }
  return messages;
}

}  // namespace Pelmora
