#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Pelmora::Runner {

// The words after a command's name, taken one by one.
class Arguments {
 public:
  Arguments(int argc, char** argv) : words_(argv + (argc > 0 ? 1 : 0), argv + argc) {}

  bool Done() const { return next_ >= words_.size(); }
  const std::string& Peek() const { return words_[next_]; }
  std::string Take() { return words_[next_++]; }
  // The value of an option that needs one; none when the words ran out.
  std::optional<std::string> Value() {
    if (Done()) return std::nullopt;
    return Take();
  }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
};

}  // namespace Pelmora::Runner
