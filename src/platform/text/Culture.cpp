/*
 * Keeps one process-wide culture, read from the environment's locale on the first call to Current
 * unless SetCurrent stored one before. Later changes to the locale go unseen until
 * ResetProcessState empties the slot.
 */
#include "platform/text/Culture.h"

#include <locale>
#include <optional>

namespace Pelmora::Platform {
namespace {
std::optional<Culture>& CurrentCulture() {
  static std::optional<Culture> current;
  return current;
}
}  // namespace

Culture Culture::FromProcessLocale() {
  Culture culture;
  try {
    const std::locale locale("");
    const auto& punct = std::use_facet<std::numpunct<char>>(locale);
    const char decimal = punct.decimal_point();
    const char group = punct.thousands_sep();
    culture.decimalSeparator.clear();
    culture.decimalSeparator.push_back(decimal);
    // A locale that does not group digits, or whose two separators are the same, still has to
    // yield distinct ones: a decimal comma is paired with a point, anything else with a comma.
    if (group != '\0' && group != decimal && !punct.grouping().empty()) {
      culture.groupSeparator.clear();
      culture.groupSeparator.push_back(group);
    } else {
      culture.groupSeparator = decimal == ',' ? "." : ",";
    }
  } catch (const std::exception&) {
    // An unknown locale name in the environment: numbers are written the invariant way.
    culture = Invariant();
  }
  return culture;
}

const Culture& Culture::Current() {
  auto& current = CurrentCulture();
  if (!current) current = FromProcessLocale();
  return *current;
}

void Culture::SetCurrent(Culture culture) { CurrentCulture() = std::move(culture); }

void Culture::ResetProcessState() { CurrentCulture().reset(); }

}  // namespace Pelmora::Platform
