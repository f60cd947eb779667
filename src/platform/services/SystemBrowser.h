#pragma once

#include <string>

namespace Pelmora::Platform {

// The phone's own browser, outside the app: the app hands it an address and goes on.
class SystemBrowser {
 public:
  virtual ~SystemBrowser() = default;
  virtual void Open(const std::string& url) = 0;
};

}  // namespace Pelmora::Platform
