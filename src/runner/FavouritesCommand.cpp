/*
 * Lists, opens or removes stored favourites by driving the app's own screens. The leading word
 * picks the action and decides whether a row number is parsed; the options then fill one structure
 * that the host and the visit both use. Except with --window, which hands over to RunWindow, a
 * visitor goes from the start screen to the favourites screen first, and the action works on the
 * rows found there.
 */
#include "runner/FavouritesCommand.h"

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "app/screens/Screens.h"
#include "host/Visitor.h"
#include "runner/Report.h"
#include "runner/SharedOptions.h"
#include "runner/WindowCommand.h"

namespace Pelmora::Runner {

namespace {

constexpr const char* kIntroduction =
    "usage: pelmora favourites [options]\n"
    "       pelmora favourites open N [options]\n"
    "       pelmora favourites remove N [options]\n"
    "\n"
    "Lists the favourites as the favourites screen shows them, one line each:\n"
    "N: KEY  TITLE  PICTURE-ADDRESS. `open N` taps row N and reports the AR view as\n"
    "`pelmora open` does (with --loader and --site for a favourite of a WordPress site;\n"
    "--also M hangs favourite M beside it);\n"
    "`remove N` switches row N's favourite off, answering yes, and lists what is left.\n"
    "With --window the favourites screen shows in the app's window, which stays open.\n"
    "\n"
    "options:\n";

// Row numbers count from 1, as PrintList prints them, so 0 can stand for no row given.
struct FavouritesOptions : OpenOptions {
  std::string action;  // "", "open" or "remove"
  std::size_t row = 0;
};

// Reads the rows from the screen at the time of the call, so the same function serves before and
// after a removal. A screen without a list prints no rows.
void PrintList(const Host::VisibleScreen& screen, std::ostream& out) {
  std::size_t number = 0;
  for (const auto& row : screen.FavouriteRows().value_or(std::vector<Host::VisibleScreen::FavouriteRow>{}))
    out << ++number << ": " << row.key << "  " << OneLine(row.title) << "  " << row.picture << "\n";
  if (const auto empty = screen.EmptyListText()) out << *empty << "\n";
  out.flush();
}

std::string Usage(const OptionTable& table) { return kIntroduction + table.Help() + "\n" + kAccountAndStatusHelp; }

}  // namespace

int RunFavouritesCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  FavouritesOptions options;
  bool visitOption = false, window = false;
  OptionTable table;
  // "open N" or "remove N" come first, before the options.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!words.empty() && (words.front() == "open" || words.front() == "remove")) {
    options.action = words.front();
    words.erase(words.begin());
    table.Word("N", [&options](const std::string& word) -> std::optional<std::string> {
      // The target is unsigned, so a minus sign is refused as no number; 3x fails because the
      // parse ends before the x, and 0 because rows start at 1.
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), options.row);
      if (ec != std::errc() || end != word.data() + word.size() || options.row == 0)
        return "takes a row number from 1.";
      return std::nullopt;
    });
  }
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  table.Value("--also", "M",
              "with open N: hang favourite M beside it too, from the AR view's\nfavourites (again for more)",
              [&options](const std::string& word) -> std::optional<std::string> {
                std::size_t row = 0;
                const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), row);
                if (ec != std::errc() || end != word.data() + word.size() || row == 0)
                  return "takes a row number from 1.";
                options.alsoFavourites.push_back(row);
                return std::nullopt;
              });
  // A favourite saved from a WordPress site opens with the loader that read it.
  AddLoaderOptions(table, options);
  table.Flag("--window", "show the favourites screen in the app's window and stay there (needs a display)",
             [&] { window = true; });
  table.Check([&]() -> std::optional<std::string> {
    // A tap counts as given once either coordinate differs from 0.5.
    visitOption = options.screenshot || options.favourite || options.tap.x != 0.5f || options.tap.y != 0.5f ||
                  options.loader.has_value() || options.size || !options.alsoFavourites.empty();
    if (visitOption && options.action != "open")
      return "--tap, --favourite, --screenshot, --size, --also and --loader go with open N.";
    if (window && !options.action.empty()) return "--window goes without open N and remove N.";
    return std::nullopt;
  });
  if (auto status = table.Parse(words, Usage(table), out, err)) return *status;
  if (window) {
    WindowOptions shown;
    // Copies the host part alone. No visit option is lost: the check above refuses those without
    // open N, and refuses --window with it.
    static_cast<Host::HostOptions&>(shown) = options;
    // The window has no link to open here, so it gets the steps that lead to the favourites
    // screen.
    shown.reach = [](Host::Visitor& visitor) { visitor.TapButton(SceneObjects::kFavouritesButton); };
    return RunWindow(std::move(shown), out, err);
  }

  auto host = StartHost(options, err);
  if (!host) return 1;
  Host::Visitor visitor(*host, options.timeoutSeconds);
  const Host::VisibleScreen& screen = visitor.Screen();
  // The way a visitor gets there: the start screen's favourites tile.
  visitor.Start();
  visitor.TapButton(SceneObjects::kFavouritesButton);
  // No value means that the scene has no favourites list at all, which is a failure; a list with
  // no rows is a valid answer.
  const auto rows = screen.FavouriteRows();
  if (!rows) {
    err << "pelmora: the scene " << screen.SceneName() << " shows no favourites list.\n";
    return 1;
  }
  if (options.action.empty()) {
    PrintList(screen, out);
    return screen.ErrorShown() ? 1 : 0;
  }
  // Only the upper bound is left to test, as parsing refuses 0. With two rows, row 3 ends here,
  // before anything is opened or removed.
  if (options.row > rows->size()) {
    err << "pelmora: there is no favourite " << options.row << "; the list has " << rows->size() << ".\n";
    return 1;
  }
  // The visit goes on with the same host, which already shows the favourites screen, so the
  // callback only has to open the row.
  if (options.action == "open")
    return RunVisitOn(
        *host, options, [&](Host::Visitor& visiting) { visiting.OpenFavourite(options.row); }, out, err);

  // The list is read again and numbered from 1, so a number printed before the removal may name
  // another row after it.
  visitor.RemoveFavourite(options.row);
  PrintList(screen, out);
  return screen.ErrorShown() ? 1 : 0;
}

}  // namespace Pelmora::Runner
