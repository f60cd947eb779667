/*
 * Formats a clock time as UTC text in whole seconds, using gmtime_r because it writes to the
 * caller's struct and not to a shared one.
 */
#include "platform/text/Timestamp.h"

#include <ctime>

namespace Pelmora::Platform {

std::string CompactUtcTimestamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(text, length);
}

}  // namespace Pelmora::Platform
