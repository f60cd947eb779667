#include "platform/desktop/gtk/GtkModule.h"

#include "platform/desktop/webkit/WebKitViews.h"

namespace Pelmora::Platform::Desktop {
namespace {

const GtkModule kModule{
    [] { return EnsureGtk(); },
    [](Event<>& beforeFrame, std::string& error, bool ownWindows) -> std::shared_ptr<WebViewFactory> {
      return WebKitViewFactory::Open(beforeFrame, error, ownWindows);
    },
    [](Engine& engine, const SimulatedRoom& room, AppWindow::Options options, std::string& error)
        -> std::shared_ptr<AppWindow> { return AppWindow::Open(engine, room, std::move(options), error); },
};

}  // namespace
}  // namespace Pelmora::Platform::Desktop

extern "C" const void* pelmora_gtk_module() { return &Pelmora::Platform::Desktop::kModule; }
