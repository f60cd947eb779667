#pragma once

#include <string>

namespace Pelmora::Platform {

// How the device writes numbers: its decimal and group separators. Taken from the process
// locale at start; tests set it.
struct Culture {
  std::string decimalSeparator = ".";
  std::string groupSeparator = ",";

  static Culture Invariant() { return {}; }
  static Culture DecimalComma() { return {",", "."}; }
  static Culture FromProcessLocale();

  static const Culture& Current();
  static void SetCurrent(Culture culture);
  // Back to the process locale's culture, as at start.
  static void ResetProcessState();
};

}  // namespace Pelmora::Platform
