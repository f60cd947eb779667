#include "platform/desktop/gtk/MainContextPump.h"

#include <glib.h>

#include <map>

namespace Pelmora::Platform::Desktop {
namespace {

std::uint64_t drains = 0;

}  // namespace

std::shared_ptr<MainContextPump> MainContextPump::On(Event<>& beforeFrame) {
  static std::map<const Event<>*, std::weak_ptr<MainContextPump>> pumps;
  std::erase_if(pumps, [](const auto& entry) { return entry.second.expired(); });
  if (auto pump = pumps[&beforeFrame].lock()) return pump;
  auto pump = std::shared_ptr<MainContextPump>(new MainContextPump());
  pump->frames_ = beforeFrame.Subscribe([] { Drain(); });
  pumps[&beforeFrame] = pump;
  return pump;
}

void MainContextPump::Drain() {
  ++drains;
  // All of it: one iteration a frame stalls about half a second at the first paint (measured).
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::uint64_t MainContextPump::DrainCount() { return drains; }

}  // namespace Pelmora::Platform::Desktop
