/*
 * Converts between text and numbers, prices, bytes and characters, in free functions that keep no
 * state between calls. Number reading first rewrites culture-dependent input into a plain form
 * with "." and no grouping, and only then hands it to ReadFloat. The UTF-8 readers share
 * DecodeUtf8, which reports a length of at least 1 even for broken input, so a loop that advances
 * by it must end. Letter case is folded for ASCII alone, so the bytes of longer UTF-8 characters
 * are compared and kept exactly.
 */
#include "platform/text/TextFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/text/FloatText.h"

namespace Pelmora::Platform {
namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// An empty prefix never matches: with an empty group separator, the digit loop in TryParseFloat
// would otherwise advance by nothing forever. `at` may equal the text's size but not exceed it, or
// substr throws.
bool StartsWith(std::string_view text, std::size_t at, const std::string& prefix) {
  return !prefix.empty() && text.substr(at, prefix.size()) == prefix;
}
}  // namespace

std::string FormatFloat(float value, const Culture& culture) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // %G turns to an exponent once the number needs more than 7 digits before the point: 12345678
  // gives "1.234568E+07".
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  std::string out;
  for (const char* p = buffer; *p; ++p) {
    if (*p == '.')
      out += culture.decimalSeparator;
    else
      out += *p;
  }
  return out;
}

std::string FormatPrice(float value, const Culture& culture) {
  // Rounding to whole cents comes first, so the sign, the whole part and the decimals agree:
  // -0.001 becomes 0 cents and prints "0", without a minus.
  const long long cents = std::llround(static_cast<double>(value) * 100.0);
  const bool negative = cents < 0;
  // Negated as unsigned, since the lowest long long has no positive counterpart.
  const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(cents) : cents;
  std::string whole = std::to_string(magnitude / 100);
  // Works from the right, so an insertion does not shift the places still to come: "1234567"
  // becomes "1234,567", then "1,234,567".
  for (std::size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, culture.groupSeparator);
  std::string text = (negative ? "-" : "") + whole;
  // A part below 10 needs its leading zero: 505 cents give "5.05", not "5.5".
  if (const unsigned long long part = magnitude % 100; part != 0)
    text += culture.decimalSeparator + (part < 10 ? "0" : "") + std::to_string(part);
  return text;
}

std::string FormatVector(Vector3 v) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buffer;
}

namespace {

// The power of ten of the first significant digit of a normalised number text
// ("[-]digits[.digits][e[-]digits]" with at least one non-zero digit): whether a value out of
// range is too small or too large. The exponent saturates, so no text can overflow it.
long long DecimalOrder(std::string_view normal) {
  const std::size_t e = std::min(normal.find('e'), normal.size());
  const std::string_view mantissa = normal.substr(0, e);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  long long order = first < point ? static_cast<long long>(point - first - 1) : -static_cast<long long>(first - point);
  if (e < normal.size()) {
    std::size_t j = e + 1;
    const bool minus = normal[j] == '-';
    if (normal[j] == '-' || normal[j] == '+') ++j;
    long long exponent = 0;
    // Capped at every digit, so the next multiplication by ten stays far inside long long.
    for (; j < normal.size(); ++j) exponent = std::min(exponent * 10 + (normal[j] - '0'), 1'000'000'000'000LL);
    order += minus ? -exponent : exponent;
  }
  return order;
}

}  // namespace

// Reads sign, digits, fraction and exponent in turn, copying them to `normal` in plain form. With
// "." for groups and "," for decimals, "1.234,5" becomes "1234.5". Anything left over, as in
// "12px", makes the whole text unreadable.
std::optional<float> TryParseFloat(std::string_view text, const Culture& culture) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  std::size_t end = text.size();
  while (end > i && IsSpace(text[end - 1])) --end;
  // Only the end is cut off, so that `i` stays a valid position in the text.
  text = text.substr(0, end);

  std::string normal;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
  bool digits = false;
  while (i < text.size()) {
    if (IsDigit(text[i])) {
      normal += text[i++];
      // A group separator counts only after a digit, and the decimal separator wins where both
      // would match. The size of the groups is not checked: "1,2,3" reads as 123 when "," groups.
      digits = true;
    } else if (digits && StartsWith(text, i, culture.groupSeparator) &&
               !StartsWith(text, i, culture.decimalSeparator)) {
      i += culture.groupSeparator.size();
    } else {
      break;
    }
  }
  if (StartsWith(text, i, culture.decimalSeparator)) {
    i += culture.decimalSeparator.size();
    normal += '.';
    while (i < text.size() && IsDigit(text[i])) {
      normal += text[i++];
      digits = true;
    }
  }
  // A sign or a separator alone is no number.
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    bool expDigits = false;
    while (j < text.size() && IsDigit(text[j])) {
      exponent += text[j++];
      expDigits = true;
    }
    // An "e" must bring digits, so "5e" is refused and not read as 5.
    if (!expDigits) return std::nullopt;
    normal += exponent;
    i = j;
  }
  if (i != text.size()) return std::nullopt;
  const char* first = normal.data();
  // A leading plus is not passed on to ReadFloat; `normal` itself keeps it.
  if (*first == '+') ++first;
  const auto read = ReadFloat(std::string_view(first, static_cast<std::size_t>(normal.data() + normal.size() - first)));
  if (!read) return std::nullopt;
  // The order tells the two ends of the range apart: "1e400" has order 400 and gives infinity,
  // "-1e-400" has order -400 and gives -0.
  if (read->outOfRange) {
    // Too small rounds to zero, too large to infinity, as the phone's parser does.
    const bool negative = normal[0] == '-';
    return DecimalOrder(normal) < 0 ? (negative ? -0.0f : 0.0f) : (negative ? -INFINITY : INFINITY);
  }
  return static_cast<float>(read->value);
}

// Unreadable text and a written zero look the same here; a caller that must tell them apart needs
// TryParseFloat.
float ParseFloat(std::string_view text, const Culture& culture) { return TryParseFloat(text, culture).value_or(0.0f); }

float ParseFloat(const std::optional<std::string>& text, const Culture& culture) {
  return text ? ParseFloat(std::string_view(*text), culture) : 0.0f;
}

// Doubled braces are tested before placeholders, so "{{0}}" gives "{0}". Arguments are copied
// without being scanned, so braces inside them have no effect.
std::string FormatComposite(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{') {
      std::size_t j = i + 1;
      std::size_t index = 0;
      bool any = false;
      // Takes at most 8 digits, which keeps the index from overflowing.
      while (j < format.size() && IsDigit(format[j]) && j - i < 9) {
        index = index * 10 + static_cast<std::size_t>(format[j] - '0');
        any = true;
        ++j;
      }
      if (any && j < format.size() && format[j] == '}' && index < args.size()) {
        out += args[index];
        i = j;
      } else {
        // Only the brace is copied and reading goes on behind it, so a placeholder without an
        // argument, such as "{5}" with two arguments, appears as written.
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char, because isalnum is undefined for negative values and the shift must
  // give 0 to 15: "/" is 0x2F and becomes "%2F".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// One pass, and decoded bytes are not looked at again: "%2B" stays "+" even with `plusAsSpace`,
// and "%2541" gives "%41". Decoding twice would change the text.
std::string PercentDecode(std::string_view text, bool plusAsSpace) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else if (plusAsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// `at` must be inside the text, as the first byte is read unchecked.
Utf8Char DecodeUtf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  // The allowed range of the second byte rules out overlong forms, surrogates and code points
  // past U+10FFFF; every later byte is 80..BF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead == 0xE0)
    length = 3, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEF)
    length = 3, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead == 0xF0)
    length = 4, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF4)
    length = 4, high = lead == 0xF4 ? 0x8F : 0xBF;
  if (length == 0) return {};
  // Keeps the payload bits of the lead byte: 5, 4 or 3 for lengths 2, 3 and 4. E2 82 AC starts
  // with 2, grows to 0x82 and ends as 0x20AC.
  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {0, k, false};
    const unsigned char next = byte(k);
    // The offending byte is not counted in the length, so it is read afresh as a possible start:
    // in E2 41 the "A" survives.
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {0, k, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length, true};
}

// Picks the shortest form by range: U+20AC falls in the third and gives E2 82 AC. The code point
// is not checked, so the caller must pass no surrogate and nothing above U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII, by far the most of any answer, are copied at once.
    std::size_t ascii = i;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
    out.append(text.substr(i, ascii - i));
    if ((i = ascii) == text.size()) break;
    const Utf8Char c = DecodeUtf8(text, i);
    if (c.valid)
      out.append(text.substr(i, c.length));
    else
      out += "\xEF\xBF\xBD";
    // A broken sequence is passed over as a unit: E2 82 followed by "b" gives one U+FFFD, then
    // "b".
    i += c.length;
  }
  return out;
}

// Takes its text by value, so a caller that moves it in gets the same buffer back. The first
// ill-formed sequence hands the whole text to ValidUtf8, which starts over.
std::string ValidUtf8Kept(std::string text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text, i);
    if (!c.valid) return ValidUtf8(text);
    i += c.length;
  }
  return text;
}

namespace {
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, as std::equal reads as many characters from `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  // The size test also makes an empty prefix match every text.
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::string EncodeLatin1(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8(utf8, i);
    // The euro sign's three bytes give a single "?", while C3 A9 gives the one byte E9. An
    // ill-formed sequence counts as one character too.
    out += c.valid && c.codePoint <= 0xFF ? static_cast<char>(c.codePoint) : '?';
    i += c.length;
  }
  return out;
}

// Every 3 bytes become one 24-bit number, cut into four 6-bit letters: "Man" gives "TWFu".
std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One byte left gives two letters and "==", two give three letters and "=": "M" becomes "TQ==",
  // "Ma" becomes "TWE=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Padding is removed only when it completes a group of four. In "TQ=" the sign stays and is
  // refused below as a character outside the alphabet.
  if (text.size() % 4 == 0 && text.ends_with("==")) {
    text.remove_suffix(2);
  } else if (text.size() % 4 == 0 && text.ends_with("=")) {
    text.remove_suffix(1);
  }
  // A single letter left over holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    // At most 7 bits wait between letters. For "TQ", 19 and 16 make 1232 in 12 bits; shifted right
    // by 4 that is 77, "M".
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::string Fnv1aHex(std::string_view bytes) {
  Fnv1a sum;
  sum.Add(bytes);
  std::uint64_t hash = sum.Value();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the last digit backwards, lowest four bits first, so leading zeros are kept and
  // the length is always 16.
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kHex[hash & 0xF];
  return text;
}

}  // namespace Pelmora::Platform
