#pragma once

#include <iosfwd>

namespace Pelmora::Runner {

// `pelmora start [--key KEY]... [--tap X,Y]...`: runs the app from its first scene, the splash,
// printing "scene: NAME" whenever the scene changes, until the start scene is reached and the
// keys and taps (given in order, each once the one before has had its effect) are spent.
int RunStartCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
