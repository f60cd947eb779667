/*
 * Checks the type that holds either a value or an error text, mainly where the two could be
 * confused: equal types, a bool value, copies and conversions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/Result.h"

namespace Pelmora::Platform {
namespace {

// Value and error are both text here; the Unexpected wrapper is what marks the failure.
Result<std::string> Named(bool ok) {
  if (!ok) return Unexpected("no name");
  return std::string("Zomer");
}

TEST(Result, HoldsAValueOrWhyNotEvenWhenBothAreText) {
  const auto named = Named(true);
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(*named, "Zomer");
  EXPECT_EQ(named->size(), 5u);

  const auto unnamed = Named(false);
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "no name");
  EXPECT_EQ(unnamed.value_or("?"), "?");
}

TEST(Result, MoveOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  ASSERT_TRUE(owned);
  // The value can only be moved out, so the result must be passed as an rvalue.
  const std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);

  // Without a value to hold, a default-made result means success.
  const Result<void> done;
  EXPECT_TRUE(done);
  const Result<void> failed = Unexpected(std::string("disk full"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "disk full");
}

// A result itself tests as a bool, so a copy could be mistaken for a new value, turning the
// failure into a success that holds false. Construction, assignment and conversion from another
// result type must all keep the error.
TEST(Result, ACopyOfAFailedResultOfABoolStaysFailed) {
  Result<bool> failed = Unexpected("locked");
  Result<bool> copy = failed;
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error(), "locked");
  copy = failed;
  EXPECT_FALSE(copy);
  const Result<bool> converted = Result<int>(Unexpected("locked"));
  EXPECT_FALSE(converted);
}

TEST(Result, TakesAnotherResultWhoseValueConverts) {
  struct Base {
    virtual ~Base() = default;
  };
  struct Derived : Base {};
  // The unique pointer to Derived becomes a shared pointer to Base, so ownership moves along with
  // the conversion; a failed result carries its error across instead.
  Result<std::shared_ptr<Base>> shared = Result<std::unique_ptr<Derived>>(std::make_unique<Derived>());
  ASSERT_TRUE(shared);
  EXPECT_NE(*shared, nullptr);

  const Result<std::shared_ptr<Base>> failed = Result<std::unique_ptr<Derived>>(Unexpected("no display"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no display");
}

}  // namespace
}  // namespace Pelmora::Platform
