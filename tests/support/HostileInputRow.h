#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <string_view>

namespace Pelmora::Testing {

// A row of the reliability page's table of hostile input: printed by the test that shows it,
// only once everything the test checked held. scripts/reliability-table gathers the rows in the
// order of their numbers.
inline void HostileInputRow(int number, std::string_view input, std::string_view handling) {
  if (::testing::Test::HasFailure()) return;
  std::cout << "reliability-hostile| " << number << " | " << input << " | " << handling << std::endl;
}

}  // namespace Pelmora::Testing
