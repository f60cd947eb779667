#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pelmora::Platform {

// A regular expression on an engine that runs in linear time, so outside text can never make
// it recurse or backtrack without bound. "." does not cross a line break.
class Regex {
 public:
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool Valid() const;
  // Every non-overlapping match replaced by `replacement` (taken literally).
  std::string ReplaceAll(std::string_view text, std::string_view replacement) const;
  // The first match anywhere in the text: the whole match followed by its groups (an unmatched
  // group gives empty text); none when there is no match.
  std::optional<std::vector<std::string>> Search(std::string_view text) const;
  bool IsMatch(std::string_view text) const { return Search(text).has_value(); }
  // Whether a match begins at the first character of the text (it need not reach its end).
  bool MatchesAtStart(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Pelmora::Platform
