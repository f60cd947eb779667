#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Pelmora::Platform {

enum class LogLevel { Info = 0, Warning = 1, Error = 2 };

std::string_view LogLevelName(LogLevel level);

// The host's log. Sinks are called in the order they were added; the console sink is the
// runner's, a capture is the tests'.
class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view line) { Write(LogLevel::Info, line); }
  static void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
  static void Error(std::string_view line) { Write(LogLevel::Error, line); }
  static void Write(LogLevel level, std::string_view line);

  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Prints "[info] ...", "[warning] ..." and "[error] ..." lines at or above `minimum`, their
  // control characters shown escaped (Printable).
  static Sink ConsoleSink(std::FILE* stream, LogLevel minimum);
};

struct LogLine {
  LogLevel level;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// Records every line written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  std::vector<std::string> Texts() const;
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  int id_;
  std::vector<LogLine> lines_;
};

}  // namespace Pelmora::Platform
