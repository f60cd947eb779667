#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "messages/Dict.h"
#include "platform/core/Log.h"
#include "platform/core/Math.h"

namespace Pelmora::Runner {

// One scripted visit: a link arrives, the artwork loads, the visitor taps the wall and perhaps
// marks a favourite and takes a screenshot.
struct OpenOptions {
  std::string link;
  std::optional<std::string> shop;  // none: the settings' shop, or the embedded demo shop
  std::optional<std::filesystem::path> config;
  std::optional<Language> language;
  std::optional<std::filesystem::path> dataDir;
  Platform::Vector2 tap{0.5f, 0.5f};  // fractions of the screen from its top left corner
  bool favourite = false;
  bool screenshot = false;
  std::optional<std::filesystem::path> screenshotFile;
  std::optional<std::filesystem::path> wallPhoto;
  float wallWidth = 0;
  Platform::LogLevel logLevel = Platform::LogLevel::Info;
  double timeoutSeconds = 60;
};

// Runs the visit and writes the report to `out` (what the visitor sees) and problems of the
// run itself to `err`. Gives the exit status: 0 with the artwork placed and no error shown,
// 1 otherwise.
int RunOpen(const OpenOptions& options, std::ostream& out, std::ostream& err);

// `pelmora open ...`, `pelmora demo ...`: parse the arguments after the command's name.
int RunOpenCommand(int argc, char** argv, std::ostream& out, std::ostream& err);
int RunDemoCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace Pelmora::Runner
