#pragma once

#include <string>
#include <vector>

#include "platform/services/SystemBrowser.h"

namespace Pelmora::Platform::Desktop {

// The desktop's browser through its opener (xdg-open). Every address is recorded, so a
// scripted run can report what the visitor would have seen open; with no opener it is only
// recorded.
class XdgSystemBrowser final : public SystemBrowser {
 public:
  // `opener` is the program and its first arguments; the address is added as the last one.
  explicit XdgSystemBrowser(std::vector<std::string> opener = {});
  static std::vector<std::string> DefaultOpener() { return {"xdg-open"}; }

  // Starts the opener without waiting for it (a browser may run for hours) and without a
  // shell reading the address, so no character in it is taken as a command.
  void Open(const std::string& url) override;
  const std::vector<std::string>& Opened() const { return opened_; }

 private:
  std::vector<std::string> opener_;
  std::vector<std::string> opened_;
};

}  // namespace Pelmora::Platform::Desktop
