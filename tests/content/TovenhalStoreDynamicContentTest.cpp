/*
 * Checks the conversion of prices from a currency's smallest unit, where 16550 with 2 decimals
 * becomes 165.5.
 */
#include <gtest/gtest.h>

#include "content/shop/TovenhalStoreDynamicContent.h"

namespace Pelmora::Tovenhal {
namespace {

TEST(TovenhalStoreDynamicContent, PricesInTheMinorUnitBecomeTheMainUnit) {
  // Empty text, a dot or letter in the price, and minor units of -1 and 12 all give 0.
  const struct {
    const char* price;
    long long minorUnit;
    float expected;
  } cases[] = {
      {"16550", 2, 165.5f}, {"245", 0, 245},  // a currency without cents (yen)
      {"1999", 3, 1.999f},  {"", 2, 0},      {"12.50", 2, 0}, {"12a", 2, 0}, {"100", -1, 0}, {"100", 12, 0},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(TovenhalStoreDynamicContent::MainUnitPrice({c.price, c.minorUnit}), c.expected) << c.price;
}

}  // namespace
}  // namespace Pelmora::Tovenhal
