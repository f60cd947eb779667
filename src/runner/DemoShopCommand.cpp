#include "runner/DemoShopCommand.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runner/DemoShop.h"

namespace Pelmora::Runner {
namespace {

constexpr const char* kUsage =
    "usage: pelmora demo-shop [--port N] [--catalogue FILE]\n"
    "\n"
    "Serves the demo art shop on http://127.0.0.1:N until interrupted.\n"
    "  --port N          the port to listen on; 0 (the default) picks a free one\n"
    "  --catalogue FILE  the catalogue to serve (default: the bundled one)\n"
    "The REST API's account is the catalogue's, or PELMORA_DEMO_SHOP_USER and\n"
    "PELMORA_DEMO_SHOP_PASSWORD when they are set.\n";

struct Arguments {
  DemoShopOptions options;
  bool help = false;
};

std::optional<Arguments> Parse(int argc, char** argv, std::string& error) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string_view> value;
    std::string_view name = arg;
    if (auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    auto take = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      if (i + 1 < argc) return std::string_view(argv[++i]);
      error = std::string(name) + " needs a value";
      return std::nullopt;
    };
    if (name == "--help" || name == "-h") {
      arguments.help = true;
    } else if (name == "--port") {
      auto text = take();
      if (!text) return std::nullopt;
      int port = -1;
      auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
      if (text->empty() || ec != std::errc() || end != text->data() + text->size() || port < 0 || port > 65535) {
        error = "--port needs a number from 0 to 65535";
        return std::nullopt;
      }
      arguments.options.port = port;
    } else if (name == "--catalogue") {
      auto text = take();
      if (!text) return std::nullopt;
      arguments.options.catalogue = std::string(*text);
    } else {
      error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  return arguments;
}

// A signal handler may only do async-signal-safe work: it wakes the main thread through a
// pipe, and the main thread stops the shop.
int stopPipe[2] = {-1, -1};

void AskToStop(int) {
  int saved = errno;
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int RunDemoShopCommand(int argc, char** argv) {
  std::string error;
  auto arguments = Parse(argc, argv, error);
  if (!arguments) {
    std::fprintf(stderr, "pelmora demo-shop: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (arguments->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  arguments->options.requestLog = [](const DemoShopRequest& request) {
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.target.c_str(), request.status);
  };

  // The handlers come first, so that a signal that arrives while the shop starts still ends
  // it cleanly.
  if (pipe(stopPipe) != 0) {
    std::fprintf(stderr, "pelmora demo-shop: cannot wait for signals\n");
    return 1;
  }
  struct sigaction action = {}, oldInterrupt = {}, oldTerminate = {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInterrupt);
  sigaction(SIGTERM, &action, &oldTerminate);
  auto restore = [&] {
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    close(stopPipe[0]);
    close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
  };

  int status = 0;
  {
    DemoShop shop(std::move(arguments->options));
    if (shop.Start()) {
      std::printf("demo shop listening on %s\n", shop.BaseUrl().c_str());
      std::fflush(stdout);
      char byte = 0;
      while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
      }
      shop.Stop();
    } else {
      std::fprintf(stderr, "pelmora demo-shop: %s\n", shop.Error().c_str());
      status = 1;
    }
  }
  restore();
  return status;
}

}  // namespace Pelmora::Runner
