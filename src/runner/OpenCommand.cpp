/*
 * Turns two command lines into the same kind of visit: one takes its link from the user, the other
 * builds it from the first artwork of the default catalogue. Both fill an OpenOptions and pass it
 * to RunVisit, whose result is the exit status. With --window the link goes to RunWindow instead.
 */
#include "runner/OpenCommand.h"

#include <ostream>

#include "demoshop/Catalogue.h"
#include "runner/SharedOptions.h"
#include "runner/WindowCommand.h"

namespace Pelmora::Runner {

using namespace Demo;

namespace {

constexpr const char* kOpenIntroduction =
    "usage: pelmora open [options] [--] LINK\n"
    "       pelmora demo [options]\n"
    "\n"
    "Opens a content link (an address whose query names id, and optionally variationID,\n"
    "height and width in centimetres) as a deep link, waits until the artwork has loaded,\n"
    "taps the wall and reports what the visitor sees. `demo` opens the first artwork of the\n"
    "embedded demo shop and takes a screenshot. A LINK that starts with - goes after --.\n"
    "\n"
    "options:\n";

// Call this once the table holds its options, since the help text is built from them.
std::string Usage(const OptionTable& table) { return kOpenIntroduction + table.Help() + "\n" + kAccountAndStatusHelp; }

}  // namespace

int RunOpenCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  OpenOptions options;
  bool window = false;
  OptionTable table;
  AddOpenOptions(table, options);
  table.Flag("--window", "open the link in the app's window and stay there (needs a display)", [&] { window = true; });
  if (auto status = table.Parse(argc, argv, Usage(table), out, err)) return *status;
  if (window) {
    WindowOptions shown;
    // Only the host settings and the link reach the window; the visit's own settings stay behind.
    static_cast<Host::HostOptions&>(shown) = options;
    shown.link = options.link;
    return RunWindow(std::move(shown), out, err);
  }
  return RunVisit(options, out, err);
}

int RunDemoCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  OpenOptions options;
  OptionTable table;
  AddHostOptions(table, options);
  AddVisitOptions(table, options);
  if (auto status = table.Parse(argc, argv, Usage(table), out, err)) return *status;
  auto catalogue = LoadDemoShopCatalogue(DefaultDemoShopCatalogue());
  if (!catalogue.catalogue) {
    err << "pelmora: " << catalogue.error << "\n";
    return 1;
  }
  // The first artwork at its first size, as an AR link on the demo shop's site would name it.
  const DemoShopArtwork& first = catalogue.catalogue->artworks.front();
  const DemoShopSize& size = first.sizes.front();
  // The sizes are joined as the catalogue's text, and only the id is converted: id 7, height 40
  // and width 30 give ?id=7&height=40&width=30.
  options.link = "https://ar.demo.pelmora.example/?id=" + std::to_string(first.id) + "&height=" + size.height +
                 "&width=" + size.width;
  options.screenshot = true;
  return RunVisit(options, out, err);
}

}  // namespace Pelmora::Runner
