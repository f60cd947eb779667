#include <iostream>
#include <string>

#include "runner/DemoShopCommand.h"
#include "runner/OpenCommand.h"
#include "runner/Version.h"

namespace {
constexpr const char* kUsage =
    "usage: pelmora COMMAND [options]\n"
    "\n"
    "Pelmora shows an art shop's artworks on your own wall, at their true size.\n"
    "\n"
    "commands:\n"
    "  open LINK     open a content link and place the artwork (pelmora open --help)\n"
    "  demo          open the first artwork of the embedded demo shop and take a screenshot\n"
    "  demo-shop     serve the embedded demo shop on 127.0.0.1 (pelmora demo-shop --help)\n"
    "\n"
    "  --help        this text\n"
    "  --version     the version\n";
}  // namespace

int main(int argc, char** argv) {
  using namespace Pelmora::Runner;
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "pelmora " << Version() << "\n";
    return 0;
  }
  if (command == "open") return RunOpenCommand(argc - 1, argv + 1, std::cout, std::cerr);
  if (command == "demo") return RunDemoCommand(argc - 1, argv + 1, std::cout, std::cerr);
  if (command == "demo-shop") return RunDemoShopCommand(argc - 1, argv + 1);
  std::cerr << "pelmora: unknown command " << command << "\n" << kUsage;
  return 2;
}
