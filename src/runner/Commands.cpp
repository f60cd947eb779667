/*
 * Maps the first word of the command line to the function that runs it. One static table drives
 * both the dispatch in RunPelmora and the printed command list, so a new entry shows up in both.
 * Exit statuses come from the command itself, or are 0 for help and version and 2 for usage
 * errors.
 */
#include "runner/Commands.h"

#include <algorithm>
#include <ostream>

#include "host/Display.h"
#include "runner/BrowseCommand.h"
#include "runner/CheckShopCommand.h"
#include "runner/DemoShopCommand.h"
#include "runner/FavouritesCommand.h"
#include "runner/OpenCommand.h"
#include "runner/ScanCommand.h"
#include "runner/StartCommand.h"
#include "runner/Version.h"
#include "runner/WindowCommand.h"

namespace Pelmora::Runner {

const std::vector<Command>& AllCommands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Command> commands = {
      {"start", "run the app from its splash to the start scene (pelmora start --help)", RunStartCommand},
      {"open", "open a content link and place the artwork (pelmora open --help)", RunOpenCommand},
      {"browse", "the in-app browser on the shop's site (pelmora browse --help)", RunBrowseCommand},
      {"scan", "scan QR codes in pictures, videos or from a webcam (pelmora scan --help)", RunScanCommand},
      {"qr", "a printable QR code for a content link (pelmora qr --help)", RunQRCodeCommand},
      {"favourites", "list, open or remove the stored favourites (pelmora favourites --help)", RunFavouritesCommand},
      {"demo", "open the first artwork of the embedded demo shop and take a screenshot", RunDemoCommand},
      {"demo-shop", "serve the embedded demo shop on 127.0.0.1 (pelmora demo-shop --help)", RunDemoShopCommand},
      {"check-shop", "what of the shop works for visitors and what to change (pelmora check-shop --help)",
       RunCheckShopCommand},
  };
  return commands;
}

namespace {

std::string Overview() {
  std::string text =
      "usage: pelmora COMMAND [options]\n"
      "       pelmora                  the app in a window (when there is a display)\n"
      "\n"
      "Pelmora shows an art shop's artworks on your own wall, at their true size.\n"
      "\n"
      "commands:\n";
  for (const Command& command : AllCommands()) {
    std::string name = std::string("  ") + command.name;
    // Pads to column 16 but leaves at least one space: "  start" (7) grows to 16, while a name of
    // 14 letters (16 with its indent) grows to 17.
    name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
    text += name + command.summary + "\n";
  }
  text +=
      "\n"
      "  --help        this text\n"
      "  --version     the version\n";
  return text;
}

}  // namespace

int RunPelmora(int argc, char** argv, std::ostream& out, std::ostream& err) {
  // With no command there is no argv[1] to read, so this case must be settled first.
  if (argc < 2) {
    // A person at a desktop gets the app itself; without a display, what can be run.
    if (Host::DisplayAvailable()) return RunWindow({}, out, err);
    err << Overview();
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    out << Overview();
    return 0;
  }
  if (name == "--version") {
    out << "pelmora " << Version() << "\n";
    return 0;
  }
  // Dropping the program's own name makes the command's name argv[0] for `run`, as Command
  // promises.
  for (const Command& command : AllCommands())
    if (name == command.name) return command.run(argc - 1, argv + 1, out, err);
  err << "pelmora: unknown command " << name << "\n" << Overview();
  return 2;
}

}  // namespace Pelmora::Runner
