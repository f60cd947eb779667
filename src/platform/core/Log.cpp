/*
 * Hands each log line to the registered sinks, which sit in one process-wide list behind a mutex.
 * Write copies the sinks under the lock and calls them after releasing it, so a sink can add or
 * remove sinks without a deadlock. A capture is itself such a sink, registered for its lifetime,
 * and keeps the lines in memory.
 */
#include "platform/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/text/Printable.h"

namespace Pelmora::Platform {
namespace {
// The mutex guards the counter as well as the list; ids count up from 1 and are not reused.
struct SinkList {
  std::mutex mutex;
  int nextId = 1;
  std::vector<std::pair<int, Log::Sink>> sinks;
};

SinkList& Sinks() {
  // Built at the first call, so logging during static initialisation finds it ready.
  static SinkList list;
  return list;
}
}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view line) {
  auto& list = Sinks();
  std::vector<Sink> sinks;
  {
    std::lock_guard lock(list.mutex);
    for (auto& [id, sink] : list.sinks) sinks.push_back(sink);
  }
  for (auto& sink : sinks) sink(level, line);
}

int Log::AddSink(Sink sink) {
  auto& list = Sinks();
  std::lock_guard lock(list.mutex);
  const int id = list.nextId++;
  list.sinks.emplace_back(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& list = Sinks();
  std::lock_guard lock(list.mutex);
  // An id that is not in the list changes nothing.
  std::erase_if(list.sinks, [id](const auto& entry) { return entry.first == id; });
}

Log::Sink Log::ConsoleSink(std::FILE* stream, LogLevel minimum) {
  return [stream, minimum](LogLevel level, std::string_view line) {
    // Levels compare by number: a minimum of Warning (1) drops Info (0).
    if (level < minimum) return;
    // Log lines carry outside text (links, titles, servers' answers); the terminal must not obey it.
    const std::string shown = Printable(line);
    // A string_view need not end in a zero, so the precision bounds what is read.
    std::fprintf(stream, "[%.*s] %.*s\n", static_cast<int>(LogLevelName(level).size()), LogLevelName(level).data(),
                 static_cast<int>(shown.size()), shown.data());
    std::fflush(stream);
  };
}

LogCapture::LogCapture()
    : id_(Log::AddSink([this](LogLevel level, std::string_view line) {
        lines_.push_back({level, std::string(line)});
      })) {}

LogCapture::~LogCapture() { Log::RemoveSink(id_); }

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  for (const auto& line : lines_) texts.push_back(line.text);
  return texts;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> texts;
  for (const auto& line : lines_)
    if (line.level == level) texts.push_back(line.text);
  return texts;
}

bool LogCapture::Contains(std::string_view text) const {
  // Only a whole line matches: "Loaded" is not found in "Loaded 3 items".
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; });
}

}  // namespace Pelmora::Platform
