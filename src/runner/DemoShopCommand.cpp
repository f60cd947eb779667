/*
 * Runs the demo shop in the foreground: parses the options, opens a pipe, installs signal
 * handlers, starts the shop and blocks until a signal puts a byte in the pipe. The pipe is all
 * that the handler and the command share. Order matters at both ends: the pipe exists before the
 * handlers that write to it, and closes after they are gone.
 */
#include "runner/DemoShopCommand.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "demoshop/DemoShop.h"
#include "runner/Arguments.h"

namespace Pelmora::Runner {

using namespace Demo;
namespace {

constexpr const char* kIntroduction =
    "usage: pelmora demo-shop [options]\n"
    "\n"
    "Serves the demo art shop on http://127.0.0.1:N until interrupted.\n"
    "\n"
    "options:\n";
constexpr const char* kAccountHelp =
    "\n"
    "The REST API's account is the catalogue's, or PELMORA_DEMO_SHOP_USER and\n"
    "PELMORA_DEMO_SHOP_PASSWORD when they are set.\n";

// A signal handler may only do async-signal-safe work: it wakes the main thread through a
// pipe, and the main thread stops the shop.
int stopPipe[2] = {-1, -1};

void AskToStop(int) {
  // The interrupted code may be about to read errno, which write can change.
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int RunDemoShopCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  DemoShopOptions options;
  OptionTable table;
  table
      .Value("--port", "N", "the port to listen on; 0 (the default) picks a free one",
             [&options](const std::string& text) -> std::optional<std::string> {
               int port = -1;
               auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
               // from_chars takes a minus sign and stops at the first character it cannot use, so
               // range and end are both tested: -1 fails on the range, 80x on the end.
               if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535)
                 return "needs a number from 0 to 65535.";
               options.port = port;
               return std::nullopt;
             })
      .Value("--catalogue", "FILE", "the catalogue to serve (default: the bundled one)",
             [&options](const std::string& file) -> std::optional<std::string> {
               options.catalogue = file;
               return std::nullopt;
             });
  if (auto status = table.Parse(argc, argv, kIntroduction + table.Help() + kAccountHelp, out, err)) return *status;

  // Requests are answered on the server's threads: one line each, never interleaved.
  std::mutex logLock;
  options.requestLog = [&](const DemoShopRequest& request) {
    std::lock_guard lock(logLock);
    err << request.method << " " << request.target << " " << request.status << std::endl;
  };

  // The handlers come first, so that a signal that arrives while the shop starts still ends
  // it cleanly.
  if (pipe(stopPipe) != 0) {
    err << "pelmora demo-shop: cannot wait for signals\n";
    return 1;
  }
  struct sigaction action = {}, oldInterrupt = {}, oldTerminate = {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInterrupt);
  sigaction(SIGTERM, &action, &oldTerminate);
  // The former handlers come back before the pipe closes, since AskToStop writes to it.
  auto restore = [&] {
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    close(stopPipe[0]);
    close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
  };

  int status = 0;
  {
    // The inner block destroys the shop before restore runs, so a signal during shutdown still
    // finds the pipe open.
    DemoShop shop(std::move(options));
    if (shop.Start()) {
      out << "demo shop listening on " << shop.BaseUrl() << std::endl;
      char byte = 0;
      // A signal that came earlier has left its byte, so read returns at once. One that interrupts
      // read can give EINTR, and the next read takes the byte.
      while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
      }
      shop.Stop();
    } else {
      err << "pelmora demo-shop: " << shop.Error() << "\n";
      status = 1;
    }
  }
  restore();
  return status;
}

}  // namespace Pelmora::Runner
