#include "platform/desktop/xdg/XdgSystemBrowser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/Log.h"

extern char** environ;

namespace Pelmora::Platform::Desktop {

XdgSystemBrowser::XdgSystemBrowser(std::vector<std::string> opener) : opener_(std::move(opener)) {}

void XdgSystemBrowser::Open(const std::string& url) {
  opened_.push_back(url);
  if (opener_.empty()) return;
  // A short-lived shell puts the opener in the background and ends at once, so it can be
  // waited for here and the opener is left to the system; the address reaches the opener as
  // "$@", an argument the shell does not read.
  std::vector<std::string> words{"/bin/sh", "-c", "\"$@\" </dev/null >/dev/null 2>&1 &", "sh"};
  words.insert(words.end(), opener_.begin(), opener_.end());
  words.push_back(url);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t shell = 0;
  if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) {
    Log::Error("The system browser could not be started.");
    return;
  }
  int status = 0;
  while (waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace Pelmora::Platform::Desktop
