#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/core/Math.h"
#include "runner/Arguments.h"
#include "runner/Visit.h"

namespace Pelmora::Runner {

// The options of every command that runs the app: --shop, --config, --language, --data-dir,
// --wall, --wall-width (which go together) and --log-level.
void AddHostOptions(OptionTable& table, Host::HostOptions& options);

// --tap X,Y, fractions of the screen from its top left corner, each from 0 to 1.
void AddTapOption(OptionTable& table, const std::string& help, std::function<void(Platform::Vector2)> tap);
// --timeout SECONDS, above 0.
void AddTimeoutOption(OptionTable& table, const std::string& help, double& seconds);

// The options of a scripted visit: --tap, --favourite, --screenshot [FILE] and --timeout.
void AddVisitOptions(OptionTable& table, OpenOptions& options);

// `--loader KIND` and `--site URL`: what reads the artwork (the shop, or a WordPress site's
// media item or post).
void AddLoaderOptions(OptionTable& table, Host::HostOptions& options);

// What `open` takes: the LINK and the options of the host, of the visit and of the loader. A command that
// takes "the options of open" adds these and then its own.
void AddOpenOptions(OptionTable& table, OpenOptions& options);

// The host a command runs the app on; none, with the reason written to `err`, when it cannot
// start.
std::unique_ptr<Host::DesktopHost> StartHost(const Host::HostOptions& options, std::ostream& err);

// The usage text's last lines on the shop account and the exit status.
extern const char* const kAccountAndStatusHelp;

}  // namespace Pelmora::Runner
