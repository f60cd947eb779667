#pragma once

#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/desktop/gtk/AppWindow.h"
#include "platform/services/WebView.h"

namespace Pelmora::Platform::Desktop {

// What the module pelmora_gtk.so offers (see Modules.h): the app window and the web view, on
// GTK both (the window shows the web view's pages inside it).
struct GtkModule {
  // EnsureGtk: why there is no display to work on, empty when there is.
  std::string (*ensureGtk)();
  // WebKitViewFactory::Open.
  std::shared_ptr<WebViewFactory> (*openWebViews)(Event<>& beforeFrame, std::string& error, bool ownWindows);
  // AppWindow::Open; the window is made and destroyed by the module's own code.
  std::shared_ptr<AppWindow> (*openWindow)(Engine& engine, const SimulatedRoom& room, AppWindow::Options options,
                                           std::string& error);
};

}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gtk_module();
