/*
 * Gathers the GTK entry points in one constant table of function pointers, handed out by a single
 * C function.
 */
#include "platform/desktop/gtk/GtkModule.h"

#include "platform/desktop/gtk/EnsureGtk.h"
#include "platform/desktop/webkit/WebKitViews.h"

namespace Pelmora::Platform::Desktop {
namespace {

const GtkModule kModule{
    .ensureGtk = EnsureGtk,
    .openWebViews = [](Event<>& beforeFrame, bool ownWindows) -> Result<std::shared_ptr<WebViewFactory>> {
      return WebKitViewFactory::Open(beforeFrame, ownWindows);
    },
    .openWindow = [](Engine& engine, const SimulatedRoom& room, AppWindow::Options options)
        -> Result<std::shared_ptr<AppWindow>> { return AppWindow::Open(engine, room, std::move(options)); },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

// C linkage keeps the name unmangled for lookup by name; the table is static, so the caller frees
// nothing.
extern "C" const void* pelmora_gtk_module() { return &Pelmora::Platform::Desktop::kModule; }
