/*
 * Answers questions about the current scene by looking its components up anew on each call and
 * copying out what they show. Only the engine reference is held, so an answer describes the moment
 * of the call and a caller that waits for a change has to ask again between frames. Where the
 * scene lacks the component asked about, the answer is empty, none, null or false rather than a
 * failure. LoadEnded builds on ContentArrived and ErrorShown, which in turn rests on Panels.
 */
#include "host/VisibleScreen.h"

#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "ar/SizeChooser.h"
#include "content/DynamicContent.h"
#include "favourites/FavouriteButton.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/Favourites.h"
#include "favourites/FavouritesList.h"
#include "links/QRController.h"
#include "messages/MessagePanels.h"
#include "messages/Messages.h"
#include "platform/services/WebView.h"
#include "platform/ui/Widgets.h"
#include "ui/DeviceCam.h"

namespace Pelmora::Host {

std::vector<std::string> VisibleScreen::Panels(const std::string& type) const {
  std::vector<std::string> shown;
  if (!engine_.CurrentScene()) return shown;
  for (auto* messages : engine_.CurrentScene()->FindComponents<Messages>()) {
    Platform::Object* panel = messages->GetObject().FindChild(type);
    // A panel that is active itself but sits under an inactive parent does not show, so the whole
    // hierarchy is asked.
    if (!panel || !panel->ActiveInHierarchy()) continue;
    auto* message = panel->GetComponent<Message>();
    // A panel without a text still adds an empty entry, because ErrorShown goes by the number of
    // entries.
    shown.push_back(message && message->messageText ? message->messageText->text : "");
  }
  return shown;
}

std::vector<std::string> VisibleScreen::Errors() const { return Panels(MessagePanelNames::kError); }

std::vector<std::string> VisibleScreen::Warnings() const { return Panels(MessagePanelNames::kWarning); }

bool VisibleScreen::ContentArrived() const {
  auto* ar = Find<ARController>();
  if (!ar || !ar->GetContent() || ar->Loading()) return false;
  // A model is imported after the load itself has ended, and a load may end with no media at
  // all: only what shows has arrived.
  const DynamicContent* loader = ar->dynamicContent.get();
  // An AR controller without a loader has nothing left to wait for, so its content counts as
  // arrived.
  return !loader || (!loader->ImportsModel() && !loader->MediaMissing());
}

bool VisibleScreen::LoadEnded() const {
  if (ContentArrived()) return true;
  // With neither content nor an error the load is still open, so a caller keeps waiting.
  if (!ErrorShown()) return false;
  auto* ar = Find<ARController>();
  // An error alone is not the end: a running task or a model import may still bring the content.
  return !ar || !ar->dynamicContent || (ar->dynamicContent->RunningTasks() == 0 && !ar->dynamicContent->ImportsModel());
}

// Also false where there is no AR controller or loader, so waiting for this to turn false ends at
// once on other screens.
bool VisibleScreen::AwaitsFullPicture() const {
  auto* ar = Find<ARController>();
  return ar && ar->dynamicContent && ar->dynamicContent->AwaitsFullPicture();
}

std::vector<std::string> VisibleScreen::InfoLines() const {
  std::vector<std::string> lines;
  auto* ar = Find<ARController>();
  auto* info = Find<InfoPanel>();
  if (!ar || !ar->GetContent() || !info) return lines;
  // A field whose text widget is not set is skipped, so a line's index does not tell which field
  // it came from.
  for (const auto* line : {&info->articleCode, &info->title, &info->dimensions, &info->description, &info->price})
    if (*line) lines.push_back((*line)->text);
  return lines;
}

// None means that the screen has no toggle; false means that there is one and it is off.
std::optional<bool> VisibleScreen::Favourite() const {
  auto* favourite = Find<FavouriteButton>();
  if (!favourite) return std::nullopt;
  return favourite->IsOn();
}

std::optional<VisibleScreen::Placement> VisibleScreen::Placed() const {
  auto* ar = Find<ARController>();
  if (!ar || !ar->ContentPlaced() || !ar->dynamicContent) return std::nullopt;
  const Platform::Object& artwork = ar->dynamicContent->GetObject();
  // The width is the object's scale along x with its parents' scales counted in.
  return Placement{artwork.Position(), artwork.LossyScale().x};
}

std::vector<VisibleScreen::Placement> VisibleScreen::Hanging() const {
  std::vector<Placement> hanging;
  if (auto* ar = Find<ARController>())
    for (const auto& artwork : ar->Artworks())
      if (artwork.placed && artwork.display)
        hanging.push_back({artwork.display->Position(), artwork.display->LossyScale().x});
  return hanging;
}

std::vector<Platform::Vector2> VisibleScreen::Sizes() const {
  std::vector<Platform::Vector2> sizes;
  // Dimensions are cut to width and height here; a chooser with a single size gives no list, as
  // there is nothing to choose.
  if (auto* chooser = Find<SizeChooser>(); chooser && chooser->Sizes().size() > 1)
    for (const auto& option : chooser->Sizes()) sizes.push_back({option.dimensions.x, option.dimensions.y});
  return sizes;
}

std::optional<VisibleScreen::Preview> VisibleScreen::CameraPreview() const {
  auto* cam = Find<DeviceCam>();
  const auto* texture = cam && cam->CamAvailable() ? cam->CameraTexture() : nullptr;
  // A texture without height counts as no picture yet, so a returned Preview has a height above
  // zero.
  if (!texture || texture->Height() <= 0) return std::nullopt;
  return Preview{texture->Width(), texture->Height(), cam->fit ? cam->fit->aspectRatio : 0.0f};
}

// Without a QR controller the connection is empty and `read` is never called. It watches the
// controller of the current scene, so a later scene needs a new call.
Platform::ScopedConnection VisibleScreen::WatchCodes(std::function<void(const std::string&)> read) const {
  auto* qr = Find<QRController>();
  if (!qr) return {};
  return qr->OnQRScanned.Subscribe(std::move(read));
}

Platform::WebView* VisibleScreen::Page() const {
  auto* object = Find<Platform::WebViewObject>();
  return object ? object->View() : nullptr;
}

std::optional<std::vector<VisibleScreen::FavouriteRow>> VisibleScreen::FavouriteRows() const {
  auto* list = Find<FavouritesList>();
  // None says that there is no list on this screen; an empty vector says that the list has no
  // favourites.
  if (!list) return std::nullopt;
  std::vector<FavouriteRow> rows;
  // Every favourite the list holds, also those scrolled out of view.
  for (const ListItem& item : list->Items()) {
    // An item that yields no Content is passed over, so rows are counted without it.
    const ContentPtr favourite = item.As<Content>();
    if (!favourite) continue;
    rows.push_back({Favourites::GenerateKey(*favourite), favourite->title.value_or(""), favourite->src.value_or("")});
  }
  return rows;
}

std::optional<std::string> VisibleScreen::EmptyListText() const {
  auto* list = Find<FavouritesList>();
  // ActiveSelf looks at the object's own switch, not at its parents.
  if (!list || !list->whenEmpty || !list->whenEmpty->ActiveSelf()) return std::nullopt;
  auto* text = list->whenEmpty->GetComponentInChildren<Platform::Text>();
  return text ? std::optional<std::string>(text->text) : std::nullopt;
}

}  // namespace Pelmora::Host
