/*
 * Makes the component's view when it is created; without a factory it stays null.
 */
#include "platform/services/WebView.h"

#include "platform/scene/Engine.h"

namespace Pelmora::Platform {

void WebViewObject::OnCreate() {
  if (auto& factory = GetEngine().GetServices().webViews) view_ = factory->Create();
}

}  // namespace Pelmora::Platform
