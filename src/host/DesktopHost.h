#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/ScreenConfig.h"
#include "host/Settings.h"
#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/core/Result.h"
#include "platform/scene/Engine.h"

namespace Pelmora::Platform {
class CameraSource;
class RecordingToast;
namespace Desktop {
class AppWindow;
class SimulatedRoom;
class XdgSystemBrowser;
class LazyQRDecoder;
class LazyWebViewFactory;
class ParserSandbox;
class CurlHttpClient;
class BackgroundStore;
}  // namespace Desktop
}  // namespace Pelmora::Platform

namespace Pelmora::Demo {
class DemoShop;
}

namespace Pelmora::Host {

// What every command that runs the app chooses about the host it runs on.
struct HostOptions {
  std::optional<std::string> shop;  // none: the settings' shop, or the embedded demo shop
  std::optional<std::filesystem::path> config;
  std::optional<Language> language;
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path> wallPhoto;
  float wallWidth = 0;                                  // metres; goes with wallPhoto
  std::optional<std::filesystem::path> screenshotFile;  // none: the gallery folder
  Platform::LogLevel logLevel = Platform::LogLevel::Info;
  // The content scene's loader, and for a WordPress one its site (none: the settings').
  std::optional<ContentLoader> loader;
  std::optional<std::string> site;
  // Pages for the system browser open in the desktop's browser; otherwise they are only
  // recorded (a scripted run reports them).
  bool openPages = false;
  // Frames take the time they take on the wall clock (a person at the window), not fixed
  // steps of 1/60 s (a scripted run).
  bool realTime = false;
  // The cameras, in place of the settings' (the scan command's files or webcam), and whether
  // webcams found on the machine follow them.
  std::optional<std::vector<CameraSetting>> cameras;
  bool findWebcams = true;
};

// Whether an account sent to `address` would cross a network unencrypted: not on https, and
// not to a loopback address.
bool SentInTheClear(const std::string& address);

// The app as one desktop process runs it: the settings with the shop resolved (the embedded
// demo shop on 127.0.0.1 when none is given), the engine with every desktop service filled
// in (HTTP client, simulated room, its renderer, model importer, toast, favourites store,
// system browser, cameras and the QR decoder on the preferred one, web views) and the app's
// scenes in the catalogue. No scene is loaded yet.
//
// Torn down in this order: the window, the engine (its scene, then its services, so the HTTP client's
// transfers end while the shop still answers), the favourites' hold on the store, the demo
// shop, and last the console log, so what teardown logs is still shown.
class DesktopHost {
 public:
  // Why not (never the account) when the settings, the shop account or the wall photo cannot
  // be used or the demo shop does not start. One host is one run of the app: the app's
  // process-wide state starts from its start values.
  static Platform::Result<std::unique_ptr<DesktopHost>> Start(const HostOptions& options);
  ~DesktopHost();
  DesktopHost(const DesktopHost&) = delete;
  DesktopHost& operator=(const DesktopHost&) = delete;

  Platform::Engine& GetEngine() { return *engine_; }
  const ScreenConfig& Config() const { return config_; }
  Platform::Desktop::SimulatedRoom& Room() { return *room_; }
  // The notices shown so far, in order.
  const std::vector<std::string>& Notices() const;
  // The addresses handed to the system browser so far, in order.
  const std::vector<std::string>& OpenedPages() const;
  // The camera the QR decoder reads (the one a preview prefers, the preview's own feed), or why
  // there is none.
  Platform::Result<Platform::CameraSource*> ScannerCamera();
  // The QR decoder decodes no frame and holds no result for the main thread.
  bool ScannerIdle() const;

  // The app in a window over the engine's current scene, its notices shown as a toast and the
  // browser's pages inside it. Why not, when there is no display or no toolkit.
  Platform::Result<void> OpenWindow();
  bool WindowClosed() const;
  // The window once opened (null before): what it shows and how many frames it painted.
  const Platform::Desktop::AppWindow* Window() const { return window_.get(); }
  // Where the in-app browser's pages show: until a run says so, a page shows nowhere (a
  // scripted run that passes the browser opens no window of the toolkit).
  enum class Pages { InOwnWindows, InAppWindow };
  void ShowPages(Pages where);
  // The embedded demo shop when it serves this run; null with a shop of one's own.
  Demo::DemoShop* EmbeddedShop() { return demoShop_.get(); }

  // Ends the process with `status` once what the run wrote is on disk (the favourites, the
  // answers the cache keeps) and the console has it all: the rest of the teardown (scenes,
  // textures, threads, helpers, which end when their socket closes) is work nobody sees, and the
  // kernel frees it at once. For a command that runs in a process of its own.
  [[noreturn]] void Leave(int status);
  // A sanitizer's build tears down whole instead, so that it checks the teardown too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  static constexpr bool kLeavesEarly = false;
#else
  static constexpr bool kLeavesEarly = true;
#endif

 private:
  DesktopHost();
  Platform::Result<void> Prepare(const HostOptions& options);
  // Parses pictures and models in the helper processes from here on, or says once why not.
  void StartSandbox();

  class ConsoleLog;
  std::unique_ptr<ConsoleLog> console_;
  std::unique_ptr<Demo::DemoShop> demoShop_;
  ScreenConfig config_;
  std::shared_ptr<Platform::Desktop::SimulatedRoom> room_;
  std::shared_ptr<Platform::RecordingToast> toast_;
  std::shared_ptr<Platform::Desktop::XdgSystemBrowser> browser_;
  std::shared_ptr<Platform::Desktop::LazyQRDecoder> qr_;
  std::shared_ptr<Platform::Desktop::LazyWebViewFactory> webViews_;
  std::shared_ptr<Platform::Desktop::ParserSandbox> sandbox_;
  // The engine's own, seen here for Leave: the client must go with the engine, whose queue it posts to.
  std::weak_ptr<Platform::Desktop::CurlHttpClient> http_;
  std::weak_ptr<Platform::Desktop::BackgroundStore> store_;
  std::unique_ptr<Platform::Engine> engine_;
  std::shared_ptr<Platform::Desktop::AppWindow> window_;
};

}  // namespace Pelmora::Host
