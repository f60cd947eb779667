/*
 * Builds the object tree that a message registry works on, one panel for each type given.
 */
#include "messages/MessagePanels.h"

namespace Pelmora {

using namespace MessagePanelNames;

Messages& CreateMessagePanels(Platform::Object& parent, std::initializer_list<std::string> types) {
  auto& registry = parent.AddChild(kRegistry);
  auto& messages = registry.AddComponent<Messages>();
  for (const auto& type : types) {
    // The type becomes the child's name, by which Messages::GetMessage finds the panel later.
    auto& panel = registry.AddChild(type);
    panel.SetActive(false);
    auto& message = panel.AddComponent<Message>();
    message.messageText = &panel.AddChild(kText).AddComponent<Platform::Text>();
    auto& buttonObject = panel.AddChild(kButton);
    auto& button = buttonObject.AddComponent<Platform::Button>();
    message.buttonText = &buttonObject.AddChild(kLabel).AddComponent<Platform::Text>();
    // A tap goes to the panel's own Message, without passing the registry.
    button.onClick.Add(message, &Message::InvokeButton);
  }
  return messages;
}

}  // namespace Pelmora
