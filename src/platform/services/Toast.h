#pragma once

#include <string>
#include <vector>

namespace Pelmora::Platform {

// The system's short notice.
class Toast {
 public:
  virtual ~Toast() = default;
  virtual void Show(const std::string& text, bool longDuration) = 0;
};

// Keeps every notice; the runner prints them.
class RecordingToast final : public Toast {
 public:
  void Show(const std::string& text, bool) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

}  // namespace Pelmora::Platform
