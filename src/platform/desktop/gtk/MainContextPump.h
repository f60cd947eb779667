#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Event.h"

namespace Pelmora::Platform::Desktop {

// Drains GLib's main context once a frame of one engine for everything on GTK that the engine
// drives: the window's events and the web views' work only move when the context runs, and one
// drain a frame serves them all. Each user holds the engine's pump while it needs it; the
// drains stop with the last holder.
class MainContextPump {
 public:
  // The pump on `beforeFrame` (an engine's OnBeforeFrame, which must outlive it): made for the
  // first holder, the same one for every other while any holds it. Main thread only.
  static std::shared_ptr<MainContextPump> On(Event<>& beforeFrame);

  // Runs everything the context has ready, without waiting.
  static void Drain();
  // How many drains the process has run, from frames or otherwise.
  static std::uint64_t DrainCount();

 private:
  MainContextPump() = default;
  ScopedConnection frames_;
};

}  // namespace Pelmora::Platform::Desktop
