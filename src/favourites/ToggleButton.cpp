/*
 * Shows one of two visuals and swaps them on a tap, asking first where a confirmation template is
 * set. Both taps lead to Switch, which calls SetState at once or leaves that to the answer of a
 * dialog copied under the canvas. SetState shows the state and stores it in one step, since the
 * active visual is the state.
 */
#include "favourites/ToggleButton.h"

#include <string>

#include "favourites/Dialog.h"
#include "platform/core/Log.h"
#include "platform/scene/Engine.h"

namespace Pelmora {

void ToggleButton::SetState(bool on, bool notify) {
  if (stateON) stateON->GetObject().SetActive(on);
  if (stateOFF) stateOFF->GetObject().SetActive(!on);
  // Raised even when the state was already `on`; nothing here compares the two.
  if (notify) (on ? OnStateON : OnStateOFF).Invoke();
}

// A handle or action list added to the scene settings needs its line here too, or it would miss
// the table.
void ToggleButton::Remap(const Platform::RemapTable& table) {
  stateON.Remap(table);
  stateOFF.Remap(table);
  OnStateON.Remap(table);
  OnStateOFF.Remap(table);
  confirmON.Remap(table);
  confirmOFF.Remap(table);
}

void ToggleButton::OnStart() {
  SetState(state, true);
  if (stateON) tapON_ = stateON->onClick.AddListener([this] { OnClickOFF(); });
  if (stateOFF) tapOFF_ = stateOFF->onClick.AddListener([this] { OnClickON(); });
}

void ToggleButton::OnDestroy() {
  // The listeners capture a bare `this`, so they must not outlive the toggle.
  tapON_.Disconnect();
  tapOFF_.Disconnect();
}

void ToggleButton::OnClickON() { Switch(true, confirmON); }

void ToggleButton::OnClickOFF() { Switch(false, confirmOFF); }

void ToggleButton::Switch(bool on, const Platform::Handle<Platform::Object>& confirm) {
  if (!confirm) {
    SetState(on, true);
    return;
  }
  Dialog* dialog = InstantiateDialog(*confirm);
  if (!dialog) return;
  // Handles, because the toggle or the dialog may be gone by the time the answer comes.
  const Platform::Handle<ToggleButton> self(this);
  const Platform::Handle<Platform::Object> dialogObject(&dialog->GetObject());
  dialog->Show([self, dialogObject, on](const std::string& answer) {
    // Other answers leave the state alone, yet the dialog goes all the same.
    if (answer == Dialog::ANSWER_YES && self) self->SetState(on, true);
    // The answer runs inside the dialog's own ProvideAnswer, usually under the tap of one of
    // its buttons: the dialog must outlive it, so it goes at the end of the frame.
    if (Platform::Object* object = dialogObject.get(); object && object->GetEngine())
      object->GetEngine()->DestroyLater(*object);
  });
}

Platform::Canvas* ToggleButton::GetCanvas() const { return GetObject().GetComponentInParent<Platform::Canvas>(); }

Dialog* ToggleButton::InstantiateDialog(const Platform::Object& dialog) {
  Platform::Canvas* canvas = GetCanvas();
  if (!canvas) {
    Platform::Log::Info("Cannot instantiate dialog. No canvas found in parent.");
    return nullptr;
  }
  // Checked on the template, so that no useless copy is left under the canvas.
  if (!dialog.GetComponent<Dialog>()) {
    Platform::Log::Error("The dialog template '" + dialog.Path() + "' has no Dialog.");
    return nullptr;
  }
  return Platform::Instantiate(dialog, canvas->GetObject()).GetComponent<Dialog>();
}

}  // namespace Pelmora
