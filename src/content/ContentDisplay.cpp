#include "content/ContentDisplay.h"

#include "platform/ui/Widgets.h"

namespace Pelmora {

Platform::Object& CreateContentDisplay(Platform::Object& root) {
  auto& body = root.AddChild("Body");
  body.SetActive(false);
  body.AddChild("ImageCanvas").AddComponent<Platform::MeshRenderer>();
  return root;
}

}  // namespace Pelmora
