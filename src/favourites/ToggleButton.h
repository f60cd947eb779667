#pragma once

#include <functional>

#include "platform/core/Event.h"
#include "platform/core/Weak.h"
#include "platform/scene/ActionList.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/ui/Widgets.h"

namespace Pelmora {

class Dialog;

// A two-state button: one visual for on and one for off, each a tappable button, an optional
// confirmation dialog before each change, and scene events for each change. On means the
// stateON visual's object is active and the stateOFF one inactive; the toggle keeps no other
// state.
class ToggleButton : public Platform::Component {
 public:
  PELMORA_CLONEABLE(ToggleButton)

  // Scene settings. `state` is applied once, before the first frame.
  bool state = false;
  // Shown while on; tapping it asks to switch off.
  Platform::Handle<Platform::Button> stateON;
  // Shown while off; tapping it asks to switch on.
  Platform::Handle<Platform::Button> stateOFF;
  Platform::ActionList OnStateON;
  Platform::ActionList OnStateOFF;
  // Templates (objects that carry a Dialog) for confirming a change; none switches at once.
  Platform::Handle<Platform::Object> confirmON;
  Platform::Handle<Platform::Object> confirmOFF;

  // Shows the on or off visual; with `notify` raises OnStateON or OnStateOFF.
  void SetState(bool on, bool notify);
  // Whether the on visual shows.
  bool IsOn() const { return stateON && stateON->GetObject().ActiveSelf(); }

  void Remap(const Platform::RemapTable& table) override;

 protected:
  // Applies `state` with notification, then listens to taps on both visuals.
  void OnStart() override;
  void OnDestroy() override;

 private:
  void OnClickON();
  void OnClickOFF();
  // Switches to `on`, first asking in a dialog made from `confirm` when it is set.
  void Switch(bool on, const Platform::Handle<Platform::Object>& confirm);
  // The nearest canvas on this object or an ancestor.
  Platform::Canvas* GetCanvas() const;
  // A copy of the template under the canvas, keeping its local placement; none without a canvas.
  Dialog* InstantiateDialog(const Platform::Object& dialog);

  // Listeners on the visuals' taps; a copied toggle starts without them and subscribes when
  // it starts.
  Platform::ScopedConnection tapON_;
  Platform::ScopedConnection tapOFF_;
};

}  // namespace Pelmora
