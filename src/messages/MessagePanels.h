#pragma once

#include <initializer_list>
#include <string>

#include "messages/Messages.h"
#include "platform/scene/Object.h"

namespace Pelmora {

// The names the panels are built with, for whoever shows or reads them.
namespace MessagePanelNames {
inline constexpr const char* kRegistry = "Messages";
inline constexpr const char* kError = "Error";
inline constexpr const char* kWarning = "Warning";
inline constexpr const char* kText = "Text";
inline constexpr const char* kButton = "Button";
inline constexpr const char* kLabel = "Label";
}  // namespace MessagePanelNames

// Builds a registry (kRegistry) with one hidden panel per type under `parent`: each panel has
// a text label (kText) and a button (kButton, label kLabel) wired to the panel's InvokeButton.
Messages& CreateMessagePanels(Platform::Object& parent, std::initializer_list<std::string> types);

}  // namespace Pelmora
