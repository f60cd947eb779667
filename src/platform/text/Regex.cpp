/*
 * Wraps RE2 behind a pointer, so that users of the class need not include its headers. The
 * constructor compiles the pattern and never reports a failure itself: Valid tells, and with a bad
 * pattern searches find nothing and ReplaceAll returns its text unchanged. A moved-from object has
 * no engine and may only be destroyed or assigned to.
 */
#include "platform/text/Regex.h"

#include <re2/re2.h>

namespace Pelmora::Platform {

struct Regex::Impl {
  explicit Impl(std::string_view pattern) : re(re2::StringPiece(pattern.data(), pattern.size()), Options()) {}
  static RE2::Options Options() {
    RE2::Options options;
    options.set_log_errors(false);
    // 64 MiB for the compiled program and its caches; a pattern that needs more does not compile,
    // and Valid is then false.
    options.set_max_mem(64 << 20);
    return options;
  }
  RE2 re;
};

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>(pattern)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::Valid() const { return impl_->re.ok(); }

std::string Regex::ReplaceAll(std::string_view text, std::string_view replacement) const {
  std::string out(text);
  if (!Valid()) return out;
  // RE2 rewrites treat backslashes specially; escape them so the replacement stays literal.
  std::string rewrite;
  for (char c : replacement) {
    if (c == '\\') rewrite += '\\';
    rewrite += c;
  }
  RE2::GlobalReplace(&out, impl_->re, rewrite);
  return out;
}

std::optional<std::vector<std::string>> Regex::Search(std::string_view text) const {
  if (!Valid()) return std::nullopt;
  const int groups = impl_->re.NumberOfCapturingGroups();
  // One more than the groups, as piece 0 is the whole match.
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(groups) + 1);
  if (!impl_->re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, pieces.data(),
                       static_cast<int>(pieces.size())))
    return std::nullopt;
  std::vector<std::string> result;
  for (const auto& piece : pieces) result.emplace_back(piece.data() ? std::string(piece.data(), piece.size()) : "");
  return result;
}

bool Regex::MatchesAtStart(std::string_view text) const {
  return Valid() &&
         impl_->re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::ANCHOR_START, nullptr, 0);
}

}  // namespace Pelmora::Platform
