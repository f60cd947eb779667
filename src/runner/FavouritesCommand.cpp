#include "runner/FavouritesCommand.h"

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "app/screens/Screens.h"
#include "favourites/Dialog.h"
#include "favourites/FavouriteListItem.h"
#include "favourites/FavouriteToggle.h"
#include "favourites/Favourites.h"
#include "favourites/FavouritesList.h"
#include "favourites/FavouritesScreen.h"
#include "host/VisibleScreen.h"
#include "platform/ui/Widgets.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"

namespace Pelmora::Runner {

using Platform::Engine;
using Platform::Object;

namespace {

constexpr const char* kIntroduction =
    "usage: pelmora favourites [options]\n"
    "       pelmora favourites open N [options]\n"
    "       pelmora favourites remove N [options]\n"
    "\n"
    "Lists the favourites as the favourites screen shows them, one line each:\n"
    "N: KEY  TITLE  PICTURE-ADDRESS. `open N` taps row N and reports the AR view as\n"
    "`pelmora open` does; `remove N` switches row N's favourite off, answering yes, and\n"
    "lists what is left.\n"
    "\n"
    "options:\n";

struct FavouritesOptions : OpenOptions {
  std::string action;  // "", "open" or "remove"
  std::size_t row = 0;
};

// A tap as the frame loop delivers it: inside the next frame, where what it destroys waits for
// the frame's end.
void TapInFrame(Engine& engine, Platform::Button* button) {
  if (!button) return;
  const Platform::Handle<Platform::Button> target(button);
  auto tap = engine.OnBeforeFrame.Subscribe([target] {
    if (target) target->Tap();
  });
  engine.Step();
}

Platform::Button* ButtonIn(Object* under, const std::string& name) {
  Object* object = under ? under->FindInTree(name) : nullptr;
  return object ? object->GetComponent<Platform::Button>() : nullptr;
}

std::vector<FavouriteListItem*> Rows(const FavouritesList& list) {
  std::vector<FavouriteListItem*> rows;
  for (const auto& row : list.Rows())
    if (auto* item = dynamic_cast<FavouriteListItem*>(row.get())) rows.push_back(item);
  return rows;
}

void PrintList(const FavouritesList& list, std::ostream& out) {
  std::size_t number = 0;
  for (auto* row : Rows(list)) {
    const ContentPtr favourite = row->GetFavourite();
    if (!favourite) continue;
    out << ++number << ": " << Favourites::GenerateKey(*favourite) << "  " << OneLine(favourite->title.value_or(""))
        << "  " << favourite->src.value_or("") << "\n";
  }
  if (list.whenEmpty && list.whenEmpty->ActiveSelf())
    if (auto* text = list.whenEmpty->GetComponentInChildren<Platform::Text>()) out << text->text << "\n";
  out.flush();
}

std::string Usage(const OptionTable& table) { return kIntroduction + table.Help() + "\n" + kAccountAndStatusHelp; }

}  // namespace

int RunFavouritesCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  FavouritesOptions options;
  bool visitOption = false;
  OptionTable table;
  // "open N" or "remove N" come first, before the options.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!words.empty() && (words.front() == "open" || words.front() == "remove")) {
    options.action = words.front();
    words.erase(words.begin());
    table.Word("N", [&options](const std::string& word) -> std::optional<std::string> {
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), options.row);
      if (ec != std::errc() || end != word.data() + word.size() || options.row == 0)
        return "takes a row number from 1.";
      return std::nullopt;
    });
  }
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  table.Check([&]() -> std::optional<std::string> {
    visitOption = options.screenshot || options.favourite || options.tap.x != 0.5f || options.tap.y != 0.5f;
    if (visitOption && options.action != "open") return "--tap, --favourite and --screenshot go with open N.";
    return std::nullopt;
  });
  if (auto status = table.Parse(words, Usage(table), out, err)) return *status;

  auto host = StartHost(options, err);
  if (!host) return 1;
  Engine& engine = host->GetEngine();
  const ScreenSettings& settings = host->Config().settings;
  // The way a visitor gets there: the start screen's favourites button.
  engine.LoadScene(settings.startScene);
  engine.Step();
  Object* wayObject = engine.CurrentScene() ? engine.CurrentScene()->Find(SceneObjects::kFavouritesButton) : nullptr;
  Platform::Button* way = wayObject ? wayObject->GetComponent<Platform::Button>() : nullptr;
  if (way)
    TapInFrame(engine, way);
  else
    engine.LoadScene(settings.favouritesScene);
  // The scene comes in, the list fills itself in its first frame and its rows start in the next.
  engine.RunFrames(3);

  const Host::VisibleScreen screen(engine);
  auto* list = screen.Find<FavouritesList>();
  if (!list) {
    err << "pelmora: the scene " << engine.CurrentSceneName() << " shows no favourites list.\n";
    return 1;
  }
  const auto rows = Rows(*list);
  if (options.action.empty()) {
    PrintList(*list, out);
    return screen.ErrorShown() ? 1 : 0;
  }
  if (options.row > rows.size()) {
    err << "pelmora: there is no favourite " << options.row << "; the list has " << rows.size() << ".\n";
    return 1;
  }
  FavouriteListItem& row = *rows[options.row - 1];
  if (options.action == "open") {
    const Platform::Handle<Platform::Button> open = row.mainButton;
    return RunVisitOn(
        *host, options, [&] { TapInFrame(engine, open.get()); }, out, err);
  }

  if (FavouriteButton* toggle = row.favouriteButton.get();
      toggle && toggle->stateON && toggle->stateON->GetObject().ActiveSelf())
    TapInFrame(engine, toggle->stateON.get());
  // The question appears under the canvas; the visitor answers yes.
  for (auto* dialog : engine.CurrentScene()->FindComponents<Dialog>(false)) {
    TapInFrame(engine, ButtonIn(&dialog->GetObject(), DialogNames::kYes));
    break;
  }
  engine.RunFrames(2);
  PrintList(*list, out);
  return screen.ErrorShown() ? 1 : 0;
}

}  // namespace Pelmora::Runner
