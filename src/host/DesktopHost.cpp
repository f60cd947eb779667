/*
 * Builds one run of the app as a desktop process and takes it down again. Start resets the
 * process-wide state and hands over to Prepare, which settles the configuration first, then
 * creates the engine, fills its services and registers the scenes last. Several services are given
 * the engine's queue or frame event, so the engine has to exist before them, and the destructor
 * follows an order of its own. OpenWindow and ShowPages need a host that Start returned. Leave is
 * the quick way out: it flushes what must last and exits without running the destructor.
 */
#include "host/DesktopHost.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/ProcessState.h"
#include "app/screens/Screens.h"
#include "demoshop/DemoShop.h"
#include "favourites/Favourites.h"
#include "host/Assets.h"
#include "host/Settings.h"
#include "platform/desktop/BackgroundWorker.h"
#include "platform/desktop/DataFolders.h"
#include "platform/desktop/LazyServices.h"
#include "platform/desktop/Modules.h"
#include "platform/desktop/curl/CurlHttpClient.h"
#include "platform/desktop/gtk/GtkModule.h"
#include "platform/desktop/image/TextureDecoder.h"
#include "platform/desktop/room/RoomRenderer.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/desktop/room/SimulatedScreen.h"
#include "platform/desktop/sandbox/ParserSandbox.h"
#include "platform/desktop/sqlite/BackgroundStore.h"
#include "platform/desktop/sqlite/SqliteStore.h"
#include "platform/desktop/xdg/XdgSystemBrowser.h"
#include "platform/services/Toast.h"
#include "platform/text/TextFormat.h"

namespace Pelmora::Host {

using Demo::DemoShop;
using Platform::Unexpected;

namespace Desktop = Platform::Desktop;

// Mirrors log lines to the console at or above the chosen level while the host lasts.
class DesktopHost::ConsoleLog {
 public:
  // The log is process-wide and would keep the sink after this host, so the id is kept for the
  // destructor to remove it.
  explicit ConsoleLog(Platform::LogLevel minimum)
      : id_(Platform::Log::AddSink(Platform::Log::ConsoleSink(stderr, minimum))) {}
  ~ConsoleLog() { Platform::Log::RemoveSink(id_); }

 private:
  int id_;
};

namespace {

// Reads the whole file into memory before decoding. An unreadable file and a file that does not
// decode give different messages, as the user mends them differently.
Platform::Result<std::shared_ptr<const Platform::Texture>> ReadPicture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Unexpected("Cannot read the wall photo " + file.string() + ".");
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = Desktop::DecodeTexture(bytes);
  if (!decoded) return Unexpected("The wall photo " + file.string() + " is no picture: " + decoded.error());
  return std::move(*decoded);
}

}  // namespace

// The account goes with every request: only https keeps it from whoever is on the way, and a
// loopback address never leaves the machine.
bool SentInTheClear(const std::string& address) {
  const std::string lower = Platform::ToLowerAscii(address);
  if (lower.starts_with("https://")) return false;
  const auto scheme = lower.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  // Cuts out what stands between the scheme and the first slash, question mark or hash. Without
  // any of these the count is huge and substr stops at the end of the string.
  std::string host = lower.substr(start, lower.find_first_of("/?#", start) - start);
  // Drops a user and password before the host: user@localhost:8080 becomes localhost:8080. The
  // last @ counts, in case the password holds one.
  if (const auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  // An IPv6 host has colons of its own, so it is cut after its bracket and not at the first colon:
  // [::1]:8080 gives [::1]. With no closing bracket, npos + 1 wraps to 0 and the host is empty,
  // which counts as not loopback.
  host = host.starts_with("[") ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
  // The digits-and-dots test keeps out a name that merely begins like a loopback address, such as
  // 127.shop.example, which could resolve to any machine.
  const bool loopbackV4 = host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string::npos;
  return !(loopbackV4 || host == "localhost" || host == "[::1]");
}

// Defined here and not in the header, where ConsoleLog and the other types held by unique_ptr are
// still incomplete.
DesktopHost::DesktopHost() = default;

Platform::Result<std::unique_ptr<DesktopHost>> DesktopHost::Start(const HostOptions& options) {
  ResetProcessState();
  std::unique_ptr<DesktopHost> host(new DesktopHost());
  // On failure the partly filled host is destroyed on return, so the destructor has to cope with
  // an engine, window or sandbox that was never made.
  if (auto prepared = host->Prepare(options); !prepared) return Unexpected(std::move(prepared).error());
  return host;
}

DesktopHost::~DesktopHost() {
  // The window draws the engine's scene: it goes first.
  if (engine_) engine_->GetServices().display.reset();
  // The engine's display service is this window's frame clock, set in OpenWindow, which is why it
  // was let go just before.
  window_.reset();
  // The decoder's worker posts to the engine's queue: it goes with the engine's services.
  qr_.reset();
  // Whatever still parses holds the sandbox until it is done; no new parse reaches it.
  if (sandbox_ && Desktop::ParserSandbox::Installed() == sandbox_) Desktop::ParserSandbox::Install(nullptr);
  engine_.reset();
  sandbox_.reset();
  // The favourites were given the store separately from the engine's services, so the engine's end
  // does not release their hold on it.
  Favourites::SetStore(nullptr);
  demoShop_.reset();
  console_.reset();
}

void DesktopHost::Leave(int status) {
  // Both pointers are weak: they lock to null when Prepare never got as far as making the store or
  // the client, and the flush is skipped.
  if (auto store = store_.lock()) store->Flush();
  if (auto http = http_.lock()) http->FlushCache();
  // Reaped here, so what they used is counted as this run's.
  if (sandbox_) sandbox_->EndNow();
  std::cout.flush();
  std::cerr.flush();
  // _Exit runs no destructors or exit handlers and need not flush C streams, so what is still
  // buffered has to be written before it.
  std::fflush(nullptr);
  std::_Exit(status);
}

Platform::Result<void> DesktopHost::Prepare(const HostOptions& options) {
  // Comes first so that the warnings logged further down reach the console.
  console_ = std::make_unique<ConsoleLog>(options.logLevel);
  const auto configFile = options.config.value_or(Settings::DefaultFile());
  auto settings = Settings::Load(configFile);
  if (!settings) return Unexpected(std::move(settings).error());
  // Written into the settings before they are copied to config_, so that the copy carries the
  // chosen language. The shop, loader and site overrides are not written back: read those from
  // config_ itself, not from config_.settings.
  if (options.language) settings->language = *options.language;
  config_.settings = *settings;

  config_.shop = options.shop.value_or(settings->shop);
  // An empty shop option also ends up here: it replaces the settings' shop, and empty means the
  // embedded demo shop.
  if (config_.shop.empty()) {
    auto port = DemoShopPort(*settings);
    if (!port) return Unexpected(std::move(port).error());
    Demo::DemoShopOptions shopOptions;
    shopOptions.port = *port;
    shopOptions.freePortWhenTaken = true;
    demoShop_ = std::make_unique<DemoShop>(std::move(shopOptions));
    if (!demoShop_->Start()) return Unexpected("the demo shop did not start: " + demoShop_->Error());
    // Port 0 asks for no particular port, so ending up on another one is worth no warning.
    if (*port != 0 && demoShop_->Port() != *port)
      Platform::Log::Warning("The demo shop's port " + std::to_string(*port) + " is taken; it listens on " +
                             std::to_string(demoShop_->Port()) +
                             " this run, where favourites saved in other runs do not find their pictures.");
    // Asked for after Start, since the port the shop really listens on may differ from the one
    // wanted.
    config_.shop = demoShop_->BaseUrl();
    config_.account = ShopAccount{demoShop_->Account().user, demoShop_->Account().password};
  } else {
    // Having no account is fine and leaves config_.account empty; an error here ends the start.
    auto account = LoadShopAccount(*settings);
    if (!account) return Unexpected(account.error());
    config_.account = *account;
  }
  while (!config_.shop.empty() && config_.shop.back() == '/') config_.shop.pop_back();
  config_.loader = options.loader.value_or(settings->loader);
  // The option wins, then the settings, then the shop, whose trailing slashes are already gone.
  // The site loses its own below, so that the two addresses compare equal when they differ in
  // nothing else.
  config_.site = options.site.value_or(settings->site.empty() ? config_.shop : settings->site);
  while (!config_.site.empty() && config_.site.back() == '/') config_.site.pop_back();
  config_.siteAccount = LoadSiteAccount();
  // Neither the address (it may hold a user) nor the account goes into the warning.
  if (config_.account && SentInTheClear(config_.shop))
    Platform::Log::Warning("The shop's address is not https: the shop account is sent unencrypted with every request.");
  if (config_.siteAccount && config_.site != config_.shop && SentInTheClear(config_.site))
    Platform::Log::Warning("The site's address is not https: the site account is sent unencrypted with every request.");

  config_.galleryFolder = settings->galleryFolder.empty() ? Desktop::DefaultGalleryFolder()
                                                          : std::filesystem::path(settings->galleryFolder);
  config_.screenshotFile = options.screenshotFile;
  config_.splashVideo = AssetFolder() / "splash.ogv";

  toast_ = std::make_shared<Platform::RecordingToast>();
  // With an empty opener command a page is not opened, just recorded for OpenedPages.
  browser_ = std::make_shared<Desktop::XdgSystemBrowser>(options.openPages ? Desktop::XdgSystemBrowser::DefaultOpener()
                                                                           : std::vector<std::string>{});

  if (options.realTime)
    engine_ = std::make_unique<Platform::Engine>(std::make_unique<Platform::RealClock>());
  else
    engine_ = std::make_unique<Platform::Engine>();
  // Needs the engine, whose queue carries the sandbox's warnings, and goes before the wall photo,
  // so that the photo is decoded with the sandbox already installed.
  StartSandbox();
  room_ = Desktop::SimulatedRoom::Default();
  if (options.wallPhoto) {
    auto photo = ReadPicture(*options.wallPhoto);
    if (!photo) return Unexpected(std::move(photo).error());
    room_->HangPhoto(*photo, options.wallWidth);
  }
  // One room_ is shared by the AR service, the renderer and the screen below, so they work on the
  // same simulated room, along with the photo just hung in it.
  auto& services = engine_->GetServices();
  Desktop::CurlHttpOptions httpOptions;
  httpOptions.cache = Desktop::HttpCacheOptions{
      settings->cacheFolder.empty() ? Desktop::DefaultCacheFolder() : std::filesystem::path(settings->cacheFolder)};
  auto http = std::make_shared<Desktop::CurlHttpClient>(engine_->Queue(), std::move(httpOptions));
  services.http = http;
  http_ = http;
  services.background = std::make_shared<Desktop::BackgroundWorker>(engine_->Queue());
  services.ar = room_;
  services.screens = std::make_shared<Desktop::RoomRenderer>(engine_->Queue(), room_);
  // Loaded the first time content asks for them: most runs never show a model, play a video,
  // open a camera or read a code, and their libraries would cost every start.
  services.models = std::make_shared<Desktop::LazyModelImporter>(engine_->Queue(), http);
  services.toast = toast_;
  services.browser = browser_;
  services.screen = std::make_shared<Desktop::SimulatedScreen>(room_);
  services.video = std::make_shared<Desktop::LazyVideoService>();
  // The same list goes to the camera service and to the QR decoder, so a preview and the scanner
  // choose among the same cameras.
  auto cameras =
      std::make_shared<Desktop::LazyCameraList>(options.cameras.value_or(settings->cameras), options.findWebcams);
  services.cameras = cameras;
  qr_ = std::make_shared<Desktop::LazyQRDecoder>(cameras, engine_->OnBeforeFrame, engine_->Queue());
  services.qr = qr_;
  webViews_ = std::make_shared<Desktop::LazyWebViewFactory>(engine_->OnBeforeFrame);
  services.webViews = webViews_;

  // The command's folder wins over the settings' one, and the default is used when neither names
  // any.
  const std::filesystem::path dataFolder = options.dataDir                ? *options.dataDir
                                           : settings->dataFolder.empty() ? Desktop::DefaultDataFolder()
                                                                          : std::filesystem::path(settings->dataFolder);
  // Saves are encoded and written off the main thread.
  auto store = Desktop::BackgroundStore::Wrap(Desktop::SqliteStore::Open(dataFolder));
  store_ = store;
  services.store = store;
  // The favourites read their store on their own, outside any scene.
  Favourites::SetStore(services.store);
  Favourites::Preload();

  // Left to the end, when config_ and the services are filled in.
  AddAppScenes(engine_->Catalogue(), config_);
  return {};
}

void DesktopHost::StartSandbox() {
  // One installed before the host (a test's, with its hooks) is used as it is.
  if (Desktop::ParserSandbox::Installed()) return;
  // From here on the sandbox is this host's own. When one was installed already, sandbox_ stays
  // null, and so the destructor and Leave do not touch it.
  const auto helper = Desktop::FindBesideModules(Desktop::ParserSandbox::kHelperName);
  // A missing helper does not stop the start: the host runs on with sandbox_ null and nothing
  // installed.
  if (!helper) {
    Platform::Log::Warning(std::string("The parser sandbox cannot start (") + Desktop::ParserSandbox::kHelperName +
                           " is not beside the modules): pictures and models are read in this process.");
    return;
  }
  Desktop::ParserSandbox::Options options;
  options.helper = *helper;
  // Logs from the engine's queue instead of on the calling thread. The line is copied into the
  // posted call, which runs after the reference has ended.
  options.warn = [&queue = engine_->Queue()](const std::string& line) {
    queue.Post([line] { Platform::Log::Warning(line); });
  };
  sandbox_ = std::make_shared<Desktop::ParserSandbox>(std::move(options));
  // While the shop is asked for the artwork.
  sandbox_->Prestart();
  Desktop::ParserSandbox::Install(sandbox_);
}

Platform::Result<Platform::CameraSource*> DesktopHost::ScannerCamera() { return qr_->Camera(); }

bool DesktopHost::ScannerIdle() const { return qr_->Idle(); }

namespace {

constexpr double kNoticeSeconds = 3.5;  // a long toast

// The latest notice, for as long as a long toast shows.
class NoticeBoard {
 public:
  explicit NoticeBoard(const DesktopHost& host) : host_(host) {}
  std::optional<std::string> Current() {
    const auto& notices = host_.Notices();
    const auto now = std::chrono::steady_clock::now();
    // Compares counts, not texts, so the same notice raised twice starts its time anew. When
    // several arrived since the last call, the newest alone is shown.
    if (notices.size() > seen_) {
      seen_ = notices.size();
      shown_ = notices.back();
      since_ = now;
    }
    // Time runs from the call that first saw the notice, not from when it was raised: seen at 10.0
    // s, it is still returned at 13.5 s and gone at 13.6 s.
    if (shown_ && std::chrono::duration<double>(now - since_).count() > kNoticeSeconds) shown_.reset();
    return shown_;
  }

 private:
  const DesktopHost& host_;
  std::size_t seen_ = 0;
  std::optional<std::string> shown_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace

Platform::Result<void> DesktopHost::OpenWindow() {
  auto gtk = Desktop::LoadModuleTable<Desktop::GtkModule>("gtk");
  if (!gtk) return Unexpected(gtk.error());
  Desktop::AppWindow::Options look;
  // The board is shared so that copies of the callback keep one count and one timer between them.
  // It refers to this host, so the callback must not be called after the host is gone.
  look.notice = [notices = std::make_shared<NoticeBoard>(*this)] { return notices->Current(); };
  auto window = (*gtk)->openWindow(*engine_, *room_, look);
  if (!window) return Unexpected(window.error());
  window_ = std::move(*window);
  // Reached only with a window open: a failure above leaves the display service and the placement
  // of pages as they were.
  engine_->GetServices().display = window_->FrameClock();
  ShowPages(Pages::InAppWindow);
  return {};
}

// Also false when no window was ever opened, so a loop waiting on this alone would not end in a
// run without a window.
bool DesktopHost::WindowClosed() const { return window_ && window_->Closed(); }

void DesktopHost::ShowPages(Pages where) {
  webViews_->SetPlacement(where == Pages::InAppWindow ? Desktop::LazyWebViewFactory::Placement::InAppWindow
                                                      : Desktop::LazyWebViewFactory::Placement::OwnWindows);
}

// The live list, not a copy: it grows as notices come, which NoticeBoard relies on, and it must
// not be used after the host is gone.
const std::vector<std::string>& DesktopHost::Notices() const { return toast_->notices; }

const std::vector<std::string>& DesktopHost::OpenedPages() const { return browser_->Opened(); }

}  // namespace Pelmora::Host
