/*
 * Builds the child objects that DynamicContent::OnCreate looks up by name, so they must exist
 * before it runs.
 */
#include "content/ContentDisplay.h"

#include "platform/ui/Widgets.h"

namespace Pelmora {

Platform::Object& CreateContentDisplay(Platform::Object& root) {
  auto& body = root.AddChild(ContentDisplayNames::kBody);
  // Stays hidden until DynamicContent::ShowContent(true).
  body.SetActive(false);
  body.AddChild(ContentDisplayNames::kImageCanvas).AddComponent<Platform::MeshRenderer>();
  return root;
}

}  // namespace Pelmora
