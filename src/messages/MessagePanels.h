#pragma once

#include <initializer_list>
#include <string>

#include "messages/Messages.h"
#include "platform/scene/Object.h"

namespace Pelmora {

// Builds a registry with one hidden panel per type under `parent`: each panel has a text
// label "Text" and a button "Button" (label "Label") wired to the panel's InvokeButton.
Messages& CreateMessagePanels(Platform::Object& parent, std::initializer_list<std::string> types);

}  // namespace Pelmora
