/*
 * Checks number text in both directions: the shortest text of a float or double must equal what
 * std::to_chars writes, and reading must round correctly and mark values out of range. Chosen edge
 * values come first, then random bit patterns, then the same helpers under a locale with a decimal
 * comma.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/text/FloatText.h"

namespace Pelmora::Platform {
namespace {

// The standard library's shortest form, where the library has one: what the helper must match.
template <class T>
std::string StandardShortest(T value) {
  // The longest shortest form of a double has 24 characters, as -2.2250738585072014e-308 does, so
  // the conversion cannot run out of room. It writes no terminating zero, hence the string is
  // built up to the returned end.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

TEST(FloatText, ShortestTextMatchesTheStandardFormOnEdgesOfBothNotations) {
  // The values lie around the switch of notation, where the shorter form wins and a tie stays
  // fixed: 0.001 is as long as 1e-03 and stays, while 0.0001 becomes 1e-04.
  const double doubles[] = {0.1,
                            49.95,
                            1500,
                            1e20,
                            1.5e-7,
                            0.0001,
                            0.001,
                            123456789,
                            1.5e10,
                            -2.5,
                            1e-5,
                            1e15,
                            1e16,
                            1e22,
                            5e-324,
                            1.7976931348623157e308,
                            0.3,
                            2.0 / 3,
                            100,
                            1234.5e3,
                            9.999999999999999e22};
  for (const double value : doubles) EXPECT_EQ(ShortestText(value), StandardShortest(value)) << value;
  // 16777217 is one more than 2 to the 24th, which a float cannot hold: it is stored as 16777216.
  const float floats[] = {0.7f,       49.95f, 0.3f * 100, 1e-45f,     3.4028235e38f, 1e7f,
                          12345678.f, -0.1f,  1e-4f,      16777217.f, 2.5e-3f};
  for (const float value : floats) EXPECT_EQ(ShortestText(value), StandardShortest(value)) << value;
  EXPECT_EQ(ShortestText(-0.0), "-0");
  EXPECT_EQ(ShortestText(std::numeric_limits<double>::infinity()), "inf");
}

TEST(FloatText, ShortestTextMatchesTheStandardFormOnRandomBitPatterns) {
  // A fixed seed gives the same patterns in each run, so a failure can be repeated.
  std::mt19937_64 random(25);
  for (int i = 0; i < 20000; ++i) {
    // One draw serves both types: all 64 bits as a double, the low 32 as a float.
    const std::uint64_t bits = random();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    float f;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    // Random bits also form infinities and NaNs, about one in 2048 for a double and one in 256 for
    // a float; those are left out.
    if (std::isfinite(d)) {
      ASSERT_EQ(ShortestText(d), StandardShortest(d)) << bits;
    }
    if (std::isfinite(f)) {
      ASSERT_EQ(ShortestText(f), StandardShortest(f)) << low;
    }
  }
}

TEST(FloatText, ReadsDecimalsCorrectlyRoundedAndTellsWhatLiesOutOfRange) {
  struct Case {
    const char* text;
    std::optional<float> value;
    // Set when a nonzero number ends as infinity or zero: 1e39 and 1e-50 are marked, but 0e999 is
    // a true zero and 1e-45 still fits as a subnormal.
    bool outOfRange;
  } cases[] = {
      {"49.95", 49.95f, false},       {"-0.5", -0.5f, false},        {"+7", 7.0f, false},
      {".25", 0.25f, false},          {"3.", 3.0f, false},           {"1e3", 1000.0f, false},
      {"2E-2", 0.02f, false},         {"1e-45", 1e-45f, false},      {"1e39", INFINITY, true},
      {"-1e39", -INFINITY, true},     {"1e-50", 0.0f, true},         {"0e999", 0.0f, false},
      {"", std::nullopt, false},      {".", std::nullopt, false},    {"1e", std::nullopt, false},
      {"1.2.3", std::nullopt, false}, {"0x10", std::nullopt, false}, {"1,5", std::nullopt, false},
      {"nan", std::nullopt, false},   {" 1", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto read = ReadFloat(c.text);
    ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
    if (!read) continue;
    EXPECT_EQ(static_cast<float>(read->value), *c.value) << c.text;
    EXPECT_EQ(read->outOfRange, c.outOfRange) << c.text;
  }
  // A double keeps what a float cannot.
  EXPECT_EQ(ReadDouble("0.1")->value, 0.1);
  EXPECT_TRUE(ReadDouble("1e-400")->outOfRange);
}

// A window's toolkit sets the process locale from the environment, where the decimal point may be
// a comma: the machine numbers must not follow it.
TEST(FloatText, KeepsTheFullStopUnderALocaleWithADecimalComma) {
  // With a null name setlocale only asks. The answer is copied because a later call may overwrite
  // it.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "nl_NL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  EXPECT_EQ(ShortestText(49.95), "49.95");
  EXPECT_EQ(ReadDouble("49.95")->value, 49.95);
  EXPECT_FALSE(ReadDouble("49,95").has_value());
  // The locale belongs to the whole process, so later tests would otherwise run under the comma.
  std::setlocale(LC_NUMERIC, before.c_str());
}

}  // namespace
}  // namespace Pelmora::Platform
