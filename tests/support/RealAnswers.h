#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// Answers that real shops wrote, kept outside the project: $PELMORA_REAL_ANSWERS, else the
// machine's shared test data. A test that needs one skips when it is absent.
namespace Pelmora::Testing {

inline std::optional<std::string> RealAnswer(const std::string& name) {
  const char* folder = std::getenv("PELMORA_REAL_ANSWERS");
  std::ifstream in(std::string(folder && *folder ? folder : "/work/shared/testdata/real") + "/" + name,
                   std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Pelmora::Testing
