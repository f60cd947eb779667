/*
 * Turns floats and doubles into short decimal text that reads back to the same finite value, and
 * parses decimal text strictly, both with a point whatever the C locale uses. Writing tries
 * growing precisions, reading each attempt back, then picks the shorter of plain and exponent
 * notation. Reading checks the grammar by hand first and gives the C library only a copy that
 * carries the locale's point.
 */
#include "platform/text/FloatText.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace Pelmora::Platform {

namespace {

// The C library's number functions read and write the locale's decimal point.
char LocalePoint() {
  const char* point = std::localeconv()->decimal_point;
  return point && point[0] ? point[0] : '.';
}

// The digits and the decimal exponent of `value` (not zero, finite) with `precision` significant
// digits: 1.5e-07 gives "15" and -7.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits Scientific(double value, int precision) {
  char buffer[64];
  // One digit stands before the point, hence precision - 1 after it. The point printed is the
  // locale's, which the loop below drops because it keeps digits only.
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
  Digits result;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') result.digits += *p;
  if (*p == 'e') result.exponent = std::atoi(p + 1);
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

// Parses in T's own precision, because a float needs fewer digits than the double it was widened
// to: 0.1f is found again from a single digit.
template <class T>
T ReadBack(const Digits& d, bool negative) {
  std::string text = negative ? "-" : "";
  text += d.digits[0];
  if (d.digits.size() > 1) {
    text += LocalePoint();
    text += d.digits.substr(1);
  }
  text += "e" + std::to_string(d.exponent);
  if constexpr (std::is_same_v<T, float>)
    return std::strtof(text.c_str(), nullptr);
  else
    return std::strtod(text.c_str(), nullptr);
}

// A whole number is written with its exact digits where the shortest ones would be padded with
// zeros: as long, and nearer the value.
std::string Fixed(const Digits& d, double value) {
  const int count = static_cast<int>(d.digits.size());
  // Digits 15 with exponent -3 get two zeros after the point: 0.0015.
  if (d.exponent < 0) return "0." + std::string(static_cast<std::size_t>(-d.exponent - 1), '0') + d.digits;
  // For 2^60 the shortest digits are 1152921504606847 with exponent 18, so 16 digits for 19
  // places: it is written as 1152921504606846976, not with three zeros at the end.
  if (d.exponent + 1 >= count) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
    return buffer;
  }
  return d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
         d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
}

std::string ScientificText(const Digits& d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += "." + d.digits.substr(1);
  const int magnitude = std::abs(d.exponent);
  text += d.exponent < 0 ? "e-" : "e+";
  if (magnitude < 10) text += '0';
  return text + std::to_string(magnitude);
}

template <class T>
std::string Shortest(T value) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const bool negative = std::signbit(value);
  if (value == 0) return negative ? "-0" : "0";
  Digits digits;
  // max_digits10 digits are enough to identify any finite value, so the last try succeeds if no
  // earlier one did.
  for (int precision = 1; precision <= std::numeric_limits<T>::max_digits10; ++precision) {
    digits = Scientific(static_cast<double>(value), precision);
    if (ReadBack<T>(digits, negative) == value) break;
  }
  std::string fixed = Fixed(digits, static_cast<double>(value));
  std::string scientific = ScientificText(digits);
  // A tie goes to plain notation: 10000 stays as it is against 1e+04, while 100000 becomes 1e+05.
  return (negative ? "-" : "") + (scientific.size() < fixed.size() ? scientific : fixed);
}

template <class T>
std::optional<DecimalRead> Read(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t start = i;
  bool nonZero = false;
  bool digits = false;
  auto digitRun = [&] {
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      nonZero = nonZero || text[i] != '0';
      digits = true;
      ++i;
    }
  };
  digitRun();
  std::string local(text.substr(0, i));
  if (i < text.size() && text[i] == '.') {
    ++i;
    local += LocalePoint();
    const std::size_t fraction = i;
    digitRun();
    local += text.substr(fraction, i - fraction);
  }
  // One digit on either side of the point is enough: .5 and 5. pass, a lone point or sign does
  // not.
  if (!digits || i == start) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const std::size_t e = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Exponent digits are scanned apart from digitRun so that they leave nonZero alone: 0e5 is a
    // true zero, not an underflow.
    const std::size_t exponentDigits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == exponentDigits) return std::nullopt;
    local += text.substr(e, i - e);
  }
  if (i != text.size()) return std::nullopt;
  errno = 0;
  DecimalRead read;
  if constexpr (std::is_same_v<T, float>)
    read.value = std::strtof(local.c_str(), nullptr);
  else
    read.value = std::strtod(local.c_str(), nullptr);
  // Underflow to a subnormal is still in range; only a nonzero text that became zero, or one
  // that became infinite, is not.
  read.outOfRange = std::isinf(read.value) || (read.value == 0 && nonZero);
  // A vanished value keeps the sign of its text: 1e-400 gives 0 and -1e-400 gives -0, both marked
  // out of range.
  if (read.outOfRange) read.value = std::isinf(read.value) ? read.value : (text[0] == '-' ? -0.0 : 0.0);
  return read;
}

}  // namespace

std::string ShortestText(double value) { return Shortest(value); }
std::string ShortestText(float value) { return Shortest(value); }
std::optional<DecimalRead> ReadDouble(std::string_view text) { return Read<double>(text); }
std::optional<DecimalRead> ReadFloat(std::string_view text) { return Read<float>(text); }

}  // namespace Pelmora::Platform
