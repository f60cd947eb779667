#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace Pelmora::Runner {

// One command of `pelmora`: its name, its line in the overview, and what runs it. `run` gets
// the words from the command's name on (argv[0] is the name) and gives the exit status.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv, std::ostream& out, std::ostream& err);
};

// Every command, in the order of the overview.
const std::vector<Command>& AllCommands();

// `pelmora COMMAND ...`: runs the named command, or prints the overview (--help), the
// version (--version) or a usage error (exit status 2).
int RunPelmora(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
