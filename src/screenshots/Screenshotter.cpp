/*
 * Takes a screenshot without the overlays in it. Screenshot hides them and raises the input shield
 * before it starts the capturer; the capturer's callback later shows a notice and restores what
 * was hidden. The recorded active states link the two halves, so the callback must run for the
 * overlays to return.
 */
#include "screenshots/Screenshotter.h"

#include <algorithm>

#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/services/Toast.h"

namespace Pelmora {

using Platform::Log;

void Screenshotter::Remap(const Platform::RemapTable& table) {
  for (auto& object : hide) object.Remap(table);
  capturer.Remap(table);
  inputShield.Remap(table);
}

void Screenshotter::OnStart() {
  // The last screen that starts owns the capturer's one callback slot.
  Platform::Handle<Screenshotter> self(this);
  // The slot is static and may outlive this component, so the callback holds a handle and tests it
  // before use.
  Platform::ScreenshotCapturer::onCaptureEnded = [self] {
    if (self) self->OnScreenshotCaptured();
  };
}

void Screenshotter::Screenshot() {
  if (!capturer) {
    Log::Error("No screenshot capturer set.");
    return;
  }
  if (capturer->Capturing()) {
    Log::Info("Screenshot already being taken.");
    return;
  }
  HideUI();
  capturer->CaptureAllResolutions();
}

void Screenshotter::HideUI() {
  hideStatus.clear();
  for (const auto& object : hide) {
    if (!object) continue;
    auto it = std::find_if(hideStatus.begin(), hideStatus.end(), [&](const auto& e) { return e.first == object; });
    if (it == hideStatus.end())
      hideStatus.emplace_back(object, object->ActiveSelf());
    else
      it->second = object->ActiveSelf();
    object->SetActive(false);
  }
  if (inputShield) inputShield->SetActive(true);
}

void Screenshotter::OnScreenshotCaptured() {
  Log::Info("Screenshot captured.");
  // The capturer has logged why when nothing was written.
  const bool saved = capturer && capturer->LastCaptureSaved();
  // Without an engine or a toast service the notice is skipped, but the overlays still come back.
  if (HasEngine())
    if (auto& toast = GetEngine().GetServices().toast)
      toast->Show(
          Dict::GetHumanReadable(saved ? Dict::Message::SCREENSHOT_SAVED_ANDROID : Dict::Message::SCREENSHOT_NOT_SAVED),
          true);
  UnHideUI();
}

void Screenshotter::UnHideUI() {
  for (const auto& object : hide) {
    if (!object) continue;
    auto it = std::find_if(hideStatus.begin(), hideStatus.end(), [&](const auto& e) { return e.first == object; });
    // Restores the recorded state instead of switching everything on: an overlay that was inactive
    // before the capture stays inactive.
    if (it != hideStatus.end()) object->SetActive(it->second);
  }
  if (inputShield) inputShield->SetActive(false);
}

}  // namespace Pelmora
