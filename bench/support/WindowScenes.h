#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/DesktopHost.h"
#include "host/FrameLoop.h"
#include "host/VisibleScreen.h"
#include "platform/desktop/room/SimulatedRoom.h"
#include "platform/services/DeepLinks.h"

// Scenes of the app in its window, brought to where a benchmark measures them.
namespace Pelmora::Bench {

// The app in its window on a real clock, the browser's pages inside it, as a person runs it; null
// without a display.
inline std::unique_ptr<Host::DesktopHost> AppInAWindow(const std::filesystem::path& dataDir) {
  Host::HostOptions options;
  options.dataDir = dataDir;
  options.logLevel = Platform::LogLevel::Error;
  options.realTime = true;
  auto host = Host::DesktopHost::Start(options);
  if (!host || !(*host)->OpenWindow()) return nullptr;
  (*host)->ShowPages(Host::DesktopHost::Pages::InAppWindow);
  return std::move(*host);
}

// Runs the window's frames until `done` holds (at most 20 s), then half a second more for the
// last requests and decodes.
inline void Settle(Platform::Engine& engine, const std::function<bool()>& done) {
  Host::Run(engine, done, Host::Pacing::RealTime, 20);
  Host::Run(
      engine, [] { return false; }, Host::Pacing::RealTime, 0.5);
}

// The demo shop's first artwork placed in the middle of the default room's wall. Whether it is.
inline bool PlaceTheDemoArtwork(Host::DesktopHost& host) {
  Platform::Engine& engine = host.GetEngine();
  engine.LoadScene(host.Config().settings.startScene);
  Platform::DeepLinkReceiver::Activate("https://ar.demo.pelmora.example/?id=1201&height=100&width=70");
  const Host::VisibleScreen screen(engine);
  Settle(engine, [&] { return screen.ContentArrived(); });
  const Platform::Vector2 screenSize = host.Room().ScreenSize();
  const Platform::Vector2 middle{screenSize.x / 2, screenSize.y / 2};
  engine.GetInput().Press(0, middle);
  engine.Step();
  engine.GetInput().Release(0, middle);
  Settle(engine, [&] { return screen.Placed().has_value(); });
  return screen.Placed().has_value();
}

}  // namespace Pelmora::Bench
