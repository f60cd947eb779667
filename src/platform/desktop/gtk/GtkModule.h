#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Event.h"
#include "platform/core/Result.h"
#include "platform/desktop/gtk/AppWindow.h"
#include "platform/services/WebView.h"

namespace Pelmora::Platform::Desktop {

// What the module pelmora_gtk.so offers (see Modules.h): the app window and the web view, on
// GTK both (the window shows the web view's pages inside it).
struct GtkModule {
  static constexpr std::uint32_t kVersion = 1;
  std::uint32_t version = kVersion;
  // EnsureGtk: why there is no display to work on.
  Result<void> (*ensureGtk)();
  // WebKitViewFactory::Open.
  Result<std::shared_ptr<WebViewFactory>> (*openWebViews)(Event<>& beforeFrame, bool ownWindows);
  // AppWindow::Open; the window is made and destroyed by the module's own code.
  Result<std::shared_ptr<AppWindow>> (*openWindow)(Engine& engine, const SimulatedRoom& room,
                                                   AppWindow::Options options);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gtk_module();
