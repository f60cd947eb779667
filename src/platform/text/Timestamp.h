#pragma once

#include <chrono>
#include <string>

namespace Pelmora::Platform {

// A UTC time as a compact ISO 8601 text such as "20261223T064500Z", safe in keys and file names.
std::string CompactUtcTimestamp(std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

}  // namespace Pelmora::Platform
