#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Pelmora::Platform {

// Machine number text of our own: every standard library the app is built with reads and
// writes integers, but not all of them floating-point numbers (the WebAssembly one does not).
// Both work in the invariant culture, whatever the process locale says.

// The shortest decimal that reads back as the same value, in fixed or scientific notation,
// whichever is shorter (fixed on a tie): 0.1, 49.95, 1500, 1e+20, 1.5e-07, -0, inf, nan.
std::string ShortestText(double value);
std::string ShortestText(float value);

struct DecimalRead {
  double value = 0;
  // The text's magnitude lies beyond the type: value is then zero or infinite, with its sign.
  bool outOfRange = false;
};
// Reads [sign] digits [. digits] [e [sign] digits], correctly rounded to the type, or none for
// any other text.
std::optional<DecimalRead> ReadDouble(std::string_view text);
std::optional<DecimalRead> ReadFloat(std::string_view text);

}  // namespace Pelmora::Platform
