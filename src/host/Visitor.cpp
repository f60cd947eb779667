/*
 * Plays a person using the app: queues touches, keys and scrolling on the engine's input and runs
 * frames until they have taken effect. Every wait goes through RunUntil into the frame loop, and
 * most actions end in Settle, so the next one starts from a quiet scene. The larger actions are
 * chains of taps that stop at the first step that fails. Each wait gets the full timeout for
 * itself, so an action with several waits can take several times as long. Most actions look for
 * components of the current scene and fail when it lacks them.
 */
#include "host/Visitor.h"

#include <cmath>

#include "app/AppController.h"
#include "app/screens/Screens.h"
#include "ar/ARController.h"
#include "ar/ARUIController.h"
#include "ar/SizeChooser.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteButton.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/FavouriteToggle.h"
#include "favourites/FavouritesList.h"
#include "host/DesktopHost.h"
#include "links/LinkController.h"
#include "platform/services/DeepLinks.h"
#include "platform/services/Screen.h"
#include "platform/services/ScreenshotCapturer.h"
#include "platform/text/LinkQuery.h"
#include "platform/ui/Widgets.h"

namespace Pelmora::Host {

using Platform::Button;
using Platform::Object;

namespace {

template <class T>
T* Find(const Platform::Engine& engine) {
  return engine.CurrentScene() ? engine.CurrentScene()->FindComponent<T>(false) : nullptr;
}

// Passes over a button of the right name that is inactive or disabled, so a later one of the same
// name can still be found.
Button* ShownButton(const Platform::Engine& engine, const std::string& name) {
  if (!engine.CurrentScene()) return nullptr;
  for (auto* button : engine.CurrentScene()->FindComponents<Button>(false))
    if (button->GetObject().name == name && button->IsActiveAndEnabled()) return button;
  return nullptr;
}

// The row that shows favourite `row` (from 1), if one does.
FavouriteListItem* FavouriteRow(const Platform::Engine& engine, std::size_t row) {
  auto* list = Find<FavouritesList>(engine);
  // Row 0 is refused because `row - 1` would wrap round to the largest index. Rows are matched by
  // their index in the list, not by their place among the row objects, so a scrolled list still
  // gives the right one.
  if (!list || row == 0) return nullptr;
  for (const auto& shown : list->Rows())
    if (auto* favourite = dynamic_cast<FavouriteListItem*>(shown.get()); favourite && favourite->GetFavourite())
      if (list->IndexOf(*favourite) == row - 1) return favourite;
  return nullptr;
}

}  // namespace

Visitor::Visitor(DesktopHost& host, double timeoutSeconds, Pacing pacing)
    : host_(host), engine_(host.GetEngine()), timeoutSeconds_(timeoutSeconds), pacing_(pacing), screen_(engine_) {}

RunEnd Visitor::RunUntil(const std::function<bool()>& done, const EachFrame& eachFrame) {
  if (!eachFrame_) return Run(engine_, done, pacing_, timeoutSeconds_, eachFrame);
  // The visitor's own observer hears of each frame before the one given for this call. Capturing
  // by reference works because Run returns only when its last frame is over.
  return Run(engine_, done, pacing_, timeoutSeconds_, [&](const FrameTime& frame) {
    eachFrame_(frame);
    if (eachFrame) eachFrame(frame);
  });
}

// A timeout and a quit both give false; RunUntil tells them apart.
bool Visitor::WaitFor(const std::function<bool()>& done, const EachFrame& eachFrame) {
  return RunUntil(done, eachFrame) == RunEnd::Done;
}

// Both halves are needed: taken-in input may have started a scene change, and a settled scene may
// still have input queued. If both hold already, no frame is run.
bool Visitor::Settle() {
  return WaitFor([this] { return !engine_.GetInput().Pending() && engine_.SceneSettled(); });
}

bool Visitor::Start(const std::optional<std::string>& link) {
  // The link is handed over before the start scene is asked for, so it is there when that scene's
  // first frame runs.
  if (link) Platform::DeepLinkReceiver::Activate(*link);
  engine_.LoadScene(host_.Config().settings.startScene);
  return Settle();
}

bool Visitor::StartAtSplash() {
  engine_.LoadScene(SceneNames::kSplash);
  return Settle();
}

bool Visitor::Tap(Platform::Vector2 fraction) {
  // Without a screen service the screen is taken as 1080 by 1920. The fraction's y runs opposite
  // to the point's: (0.5, 0.25) becomes (540, 1440).
  const Platform::Screen* screen = engine_.GetServices().screen.get();
  const float width = screen ? static_cast<float>(screen->Width()) : 1080;
  const float height = screen ? static_cast<float>(screen->Height()) : 1920;
  return TapAt({fraction.x * width, (1 - fraction.y) * height});
}

bool Visitor::TapAt(Platform::Vector2 point) {
  auto& input = engine_.GetInput();
  input.Press(0, point);
  // The release is queued only after the press has been taken in, so a frame sees the finger down
  // before it lifts.
  if (!WaitFor([&input] { return !input.Pending(); })) return false;
  input.Release(0, point);
  return Settle();
}

bool Visitor::Drag(Platform::Vector2 from, const std::vector<Platform::Vector2>& through) {
  auto& input = engine_.GetInput();
  auto takenIn = [&input] { return !input.Pending(); };
  input.Press(0, from);
  if (!WaitFor(takenIn)) return false;
  // Waits after each point, so the moves are taken in one by one instead of piling up in the
  // queue. With no points the finger lifts where it was set down.
  for (const auto& point : through) {
    input.MoveTo(0, point);
    if (!WaitFor(takenIn)) return false;
  }
  input.Release(0, through.empty() ? from : through.back());
  return Settle();
}

// Down and up are queued together, with no frame awaited between them as there is for a touch.
bool Visitor::PressKey(Platform::Key key) {
  engine_.GetInput().QueueKeyDown(key);
  engine_.GetInput().QueueKeyUp(key);
  return Settle();
}

bool Visitor::Tap(Button& button) {
  if (const auto& rect = button.screenRect) return TapAt({rect->x + rect->width / 2, rect->y + rect->height / 2});
  // A button that is not laid out on the screen takes no finger: it is tapped inside the next
  // frame, where the UI's own tap would reach it.
  const Platform::Handle<Button> target(&button);
  auto tap = engine_.OnBeforeFrame.Subscribe([target] {
    if (target) target->Tap();
  });
  const auto frame = engine_.FrameNumber();
  if (!WaitFor([&] { return engine_.FrameNumber() > frame; })) return false;
  // Disconnected before Settle runs more frames, each of which would tap the button again.
  tap.Disconnect();
  return Settle();
}

bool Visitor::TapButton(const std::string& name) {
  Button* button = ShownButton(engine_, name);
  return button && Tap(*button);
}

bool Visitor::AnswerYes() {
  // The question appears under the canvas as a dialog of its own.
  if (!WaitFor([this] { return Find<Dialog>(engine_) != nullptr; })) return false;
  // The dialog is looked up again after the wait, as frames have run since the call began.
  Object* yes = Find<Dialog>(engine_)->GetObject().FindInTree(DialogNames::kYes);
  Button* button = yes ? yes->GetComponent<Button>() : nullptr;
  // Waits for the dialog to go as well, so the caller goes on only when the question is off the
  // screen.
  return button && Tap(*button) && WaitFor([this] { return Find<Dialog>(engine_) == nullptr; });
}

bool Visitor::MarkFavourite() {
  auto* favourite = Find<FavouriteButton>(engine_);
  if (!favourite) return false;
  // Already on is a success without a tap, so repeating the call changes nothing.
  if (favourite->IsOn()) return true;
  if (!favourite->stateOFF || !Tap(*favourite->stateOFF) || !AnswerYes()) return false;
  return screen_.Favourite().value_or(false);
}

// NotSold means that the known sizes do not include this one; Failed means that the chooser, a tap
// or the load did not work out.
Visitor::SizeChoice Visitor::ChooseSize(Platform::Vector2 size) {
  auto* chooser = Find<SizeChooser>(engine_);
  auto* ar = Find<ARController>(engine_);
  if (!chooser || !ar) return SizeChoice::Failed;
  if (!WaitFor([chooser] { return chooser->SizesKnown(); })) return SizeChoice::Failed;
  const auto& sizes = chooser->Sizes();
  std::optional<std::size_t> wanted;
  // Sizes match within half a millimetre on both sides: 0.7004 counts as 0.7, 0.701 does not.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (std::abs(sizes[i].dimensions.x - size.x) < 0.0005f && std::abs(sizes[i].dimensions.y - size.y) < 0.0005f)
      wanted = i;
  if (!wanted) return SizeChoice::NotSold;
  if (chooser->Current() == wanted) return SizeChoice::Chosen;  // on the wall already
  // Copied before the taps run frames, so the check at the end does not depend on the chooser's
  // list staying as it was.
  const std::string variation = sizes[*wanted].variationID;
  if (!chooser->IsOpen() && !TapButton(SizeChooserNames::kButton)) return SizeChoice::Failed;
  Button* button = chooser->Row(*wanted);
  if (!button || !Tap(*button)) return SizeChoice::Failed;
  const bool done = WaitFor([ar] { return !ar->dynamicContent || !ar->dynamicContent->ChoosingSize(); });
  const ContentPtr& shown = ar->GetContent();
  // The end of the load is not enough: the content now shown must be the variation that was asked
  // for, as a failed load may leave another one there.
  return done && shown && shown->variationID == variation ? SizeChoice::Chosen : SizeChoice::Failed;
}

bool Visitor::AddFavouriteToWall(std::size_t row) {
  auto* ar = Find<ARController>(engine_);
  auto* ui = Find<ARUIController>(engine_);
  if (!ar || !ui) return false;
  // Success is judged by the number of artworks growing, so the result of the wait below is not
  // needed.
  const std::size_t before = ar->Artworks().size();
  if (!ui->AddListShown() && !TapButton(SceneObjects::kAddArtworkButton)) return false;
  if (!OpenFavourite(row)) return false;
  WaitFor([ar] { return !ar->AddingArtwork(); });
  return ar->Artworks().size() > before;
}

bool Visitor::AddLinkToWall(const std::string& link) {
  auto* ar = Find<ARController>(engine_);
  if (!ar) return false;
  const auto query = Platform::ParseLinkQuery(link);
  auto parameter = [&query](const std::optional<std::string>& name,
                            const char* fallback) -> std::optional<std::string> {
    // The parameter's configured name is used, or the fallback where none is set; a link without
    // it gives none.
    const auto found = query.find(name.value_or(fallback));
    return found == query.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // Link sizes are in centimetres: 70 becomes 0.7. A missing or unreadable size becomes 0.
  auto metres = [](const std::optional<std::string>& text) {
    const auto size = text ? Platform::ParseLinkSize(*text) : std::nullopt;
    return size ? *size / 100.0f : 0.0f;
  };
  const std::size_t before = ar->Artworks().size();
  const auto id = parameter(LinkController::IdParameter, "id");
  const Platform::Vector3 size{metres(parameter(LinkController::WidthParameter, "width")),
                               metres(parameter(LinkController::HeightParameter, "height")), 0};
  if (ar->AddArtwork(id, parameter(LinkController::VariationIDParameter, "variationID"), size) !=
      ARController::Adding::Started) {
    // Frames still run until the scene is quiet when the add did not start, so the next action
    // does not begin in the middle of its effects.
    Settle();
    return false;
  }
  WaitFor([ar] { return !ar->AddingArtwork(); });
  Settle();
  return ar->Artworks().size() > before;
}

std::vector<std::filesystem::path> Visitor::TakeScreenshot() {
  Object* capturerObject = engine_.CurrentScene() ? engine_.CurrentScene()->FindRoot(SceneObjects::kCapturer) : nullptr;
  auto* capturer = capturerObject ? capturerObject->GetComponent<Platform::ScreenshotCapturer>() : nullptr;
  if (!capturer) return {};
  // The visitor's picture is of the artwork itself, not of the preview that stands in for it.
  WaitFor([this] { return !screen_.AwaitsFullPicture(); });
  // Read before the tap, so that even a capture that ends during the tap's own frames is noticed:
  // from 4, the wait ends at 5.
  const int ended = capturer->CapturesEnded();
  if (!TapButton(SceneObjects::kScreenshotButton)) return {};
  WaitFor([&] { return capturer->CapturesEnded() > ended; });
  Settle();
  return capturer->SavedPaths();
}

// Gives null for a row outside 1 to the number of items, or when no row object shows that
// favourite after scrolling.
FavouriteListItem* Visitor::ShowFavourite(std::size_t row) {
  auto* list = Find<FavouritesList>(engine_);
  if (!list || row == 0 || row > list->Items().size()) return nullptr;
  if (const auto& view = list->viewport; view && list->rowHeight > 0) {
    // The wheel over the list, as far as brings the row wholly into view.
    const float top = static_cast<float>(row - 1) * list->rowHeight, scroll = list->ScrollOffset();
    float by = 0;
    if (top < scroll)
      by = top - scroll;
    else if (top + list->rowHeight > scroll + view->height)
      by = top + list->rowHeight - view->height - scroll;
    if (by != 0) {
      // Aimed at the middle of the viewport so that the scroll lands on the list.
      engine_.GetInput().QueueScroll({view->x + view->width / 2, view->y + view->height / 2}, by);
      if (!Settle()) return nullptr;
    }
  }
  return FavouriteRow(engine_, row);
}

bool Visitor::OpenFavourite(std::size_t row) {
  FavouriteListItem* item = ShowFavourite(row);
  return item && item->mainButton && Tap(*item->mainButton);
}

// A favourite that is already off counts as removed, without a tap or a question. False means that
// the row was not found or that the tap or the answer failed.
bool Visitor::RemoveFavourite(std::size_t row) {
  FavouriteListItem* item = ShowFavourite(row);
  if (!item) return false;
  FavouriteButton* toggle = item->favouriteButton.get();
  if (!toggle || !toggle->IsOn()) return true;
  return Tap(*toggle->stateON) && AnswerYes();
}

// Without an address the app opens the page it chooses itself. The result tells that the scene
// settled, not that the page loaded.
bool Visitor::OpenWebPage(const std::optional<std::string>& url) {
  auto* app = Find<AppController>(engine_);
  if (!app) return false;
  if (url)
    app->LoadWebPageInApp(*url);
  else
    app->GoToWebPage();
  return Settle();
}

}  // namespace Pelmora::Host
