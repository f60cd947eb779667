#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/text/Culture.h"

namespace Pelmora::Platform {

// The general text form of a single-precision number: at most 7 significant digits, no
// trailing zeros, no group separators, the culture's decimal separator.
std::string FormatFloat(float value, const Culture& culture = Culture::Current());

// An amount of money in the culture's format: whole amounts without decimals ("1,250"), others
// with two ("249.50"), thousands grouped.
std::string FormatPrice(float value, const Culture& culture = Culture::Current());

// A vector as "(x, y, z)" with one decimal each.
std::string FormatVector(Vector3 v);

// Reads a number written in the culture's format: white space around it, a leading sign,
// group separators, the decimal separator and an exponent are allowed. Empty or unreadable
// text gives 0.
float ParseFloat(std::string_view text, const Culture& culture = Culture::Current());
float ParseFloat(const std::optional<std::string>& text, const Culture& culture = Culture::Current());
inline float ParseFloat(const char* text, const Culture& culture = Culture::Current()) {
  return ParseFloat(std::string_view(text), culture);
}
inline float ParseFloat(const std::string& text, const Culture& culture = Culture::Current()) {
  return ParseFloat(std::string_view(text), culture);
}
// The same, telling unreadable text apart.
std::optional<float> TryParseFloat(std::string_view text, const Culture& culture = Culture::Current());

// Composite formatting: "{0}", "{1}"... are replaced by the arguments, "{{" and "}}" give
// literal braces; anything else is copied as it stands.
std::string FormatComposite(std::string_view format, const std::vector<std::string>& args);

// Equal when letter case is ignored (ASCII letters only, as protocol names and header names
// are compared).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
// The text with its ASCII letters in lower case and every other byte as it was, whatever the
// process's locale: the form names are kept and looked up in.
std::string ToLowerAscii(std::string_view text);

// Letters, digits and "-", "_", ".", "~" stay; every other byte becomes "%" and two
// upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text);
// "%XX" escapes become bytes (malformed escapes stay as written); with `plusAsSpace`, "+"
// becomes a blank as in form-encoded text.
std::string PercentDecode(std::string_view text, bool plusAsSpace);

// One character read from UTF-8 text: its code point and byte length when well formed, else
// the length of the longest start of a character found there (at least 1), with `valid` false.
struct Utf8Char {
  char32_t codePoint = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Char DecodeUtf8(std::string_view text, std::size_t at);
void AppendUtf8(std::string& out, char32_t codePoint);
// The text with every ill-formed sequence replaced by U+FFFD, as a UTF-8 decoder reads it.
std::string ValidUtf8(std::string_view text);
// The same, keeping the text itself when it is well-formed, as nearly every answer is: a long
// answer is then not copied.
std::string ValidUtf8Kept(std::string text);

// UTF-8 text to ISO-8859-1 bytes, one per character; characters outside the set become "?".
std::string EncodeLatin1(std::string_view utf8);
// Standard Base64 with padding.
std::string Base64Encode(std::string_view bytes);
// The 64-bit FNV-1a hash of bytes given in pieces: cheap, and stable from run to run; it catches a
// cut or a changed byte, not an attacker.
class Fnv1a {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) hash_ = (hash_ ^ c) * 1099511628211ull;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037ull;
};
// 16 lower-case hexadecimal digits of the bytes' 64-bit FNV-1a hash: a short name for a text
// that is the same in every run (a file name, an entity tag), not a secure digest.
std::string Fnv1aHex(std::string_view bytes);
// The bytes of standard Base64, padded or not; none for a character outside the alphabet, a
// "=" before the end, or a length no encoding gives.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace Pelmora::Platform
