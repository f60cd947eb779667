#include "favourites/Dialog.h"

#include "platform/scene/Object.h"

namespace Pelmora {

void Dialog::Show(CallBack callback) {
  GetObject().SetActive(true);
  shown_.push_back(OnAnswer.Subscribe(std::move(callback)));
}

void Dialog::ProvideAnswer(const std::string& answer) {
  const Platform::Handle<Dialog> self(this);
  OnAnswer.Raise(answer);
  // A subscriber destroyed the dialog: there is nothing left to hide.
  if (!self) return;
  OnAnswer.Clear();
  shown_.clear();
  GetObject().SetActive(false);
}

void Dialog::RespondYes() { ProvideAnswer(ANSWER_YES); }

void Dialog::RespondNo() { ProvideAnswer(ANSWER_NO); }

}  // namespace Pelmora
