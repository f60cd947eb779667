#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

// Real answers of outside services, kept outside the repository in shared/testdata/real
// beside it (or above a worktree of it), or where PELMORA_REAL_TESTDATA points.
namespace Pelmora::Testing {

inline std::optional<std::filesystem::path> RealDataFolder() {
  if (const char* folder = std::getenv("PELMORA_REAL_TESTDATA"); folder && *folder) return folder;
  std::error_code ec;
  for (auto at = std::filesystem::path(PELMORA_SOURCE_DIR).parent_path(); !at.empty(); at = at.parent_path()) {
    const auto candidate = at / "shared" / "testdata" / "real";
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
    if (at == at.root_path()) break;
  }
  return std::nullopt;
}

// The file's text, or none when the folder or the file is not there.
inline std::optional<std::string> ReadRealData(const std::string& name) {
  const auto folder = RealDataFolder();
  if (!folder) return std::nullopt;
  std::ifstream in(*folder / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace Pelmora::Testing

// Skips the test when the real answer is absent.
#define PELMORA_REAL_DATA_OR_SKIP(variable, name)                                   \
  const auto variable##Text = ::Pelmora::Testing::ReadRealData(name);               \
  if (!variable##Text) GTEST_SKIP() << "no real answer " << (name) << " available"; \
  const std::string& variable = *variable##Text
