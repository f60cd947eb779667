/*
 * Reads the raw parts of an HTTP answer: header lines become a status line and a list, the body
 * becomes UTF-8, and a status code gets a readable text. Header lines must come in the order they
 * arrived, because a status line discards what was gathered before it. The Content-Type among them
 * then decides how the body is converted. Nothing is kept between calls; what accumulates lives in
 * the caller's variables.
 */
#include "platform/desktop/curl/HttpAnswerText.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "platform/text/TextFormat.h"

namespace Pelmora::Platform::Desktop {
namespace {

// The charset parameter of a Content-Type value ("text/html; charset=\"ISO-8859-1\""), or empty.
std::string CharsetOf(std::string_view contentType) {
  std::size_t at = 0;
  while ((at = contentType.find(';', at)) != std::string_view::npos) {
    // Stepping past the semicolon here lets the search move on when this parameter is not the
    // charset.
    std::string_view parameter = TrimBlanks(contentType.substr(++at));
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !EqualsIgnoreCase(TrimBlanks(parameter.substr(0, equals)), "charset"))
      continue;
    std::string_view value = TrimBlanks(parameter.substr(equals + 1));
    value = value.substr(0, value.find(';'));
    value = TrimBlanks(value);
    // Without a closing quote, find gives npos and substr takes all that is left.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.find('"', 1) - 1);
    return std::string(value);
  }
  return {};
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Some sites put a byte-order mark before their JSON; no JSON reader takes one.
std::string WithoutByteOrderMark(std::string text) {
  if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());
  return text;
}

// The body in that set as UTF-8.
std::string DecodeFrom(const std::string& charset, std::string body) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return body;

  std::string out(body.size() * 2 + 16, '\0');
  char* in = body.data();
  std::size_t inLeft = body.size();
  std::size_t used = 0;
  while (inLeft > 0) {
    // Taken afresh each round, since a resize may have moved the buffer; iconv has already
    // advanced the input, so conversion resumes where it stopped.
    char* dst = out.data() + used;
    std::size_t dstLeft = out.size() - used;
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    used = out.size() - dstLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {  // EILSEQ or EINVAL: an invalid or cut-off sequence
      // The buffer starts at 16 bytes or more, so one doubling makes room for the three bytes of
      // U+FFFD.
      if (out.size() - used < 3) out.resize(out.size() * 2);
      out.replace(used, 3, "\xEF\xBF\xBD");
      used += 3;
      // Only one byte is skipped, so reading can pick up again at the very next one; a cut-off
      // sequence of two bytes at the end gives two U+FFFD.
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

std::string_view ReasonPhrase(long code) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {413, "Content Too Large"},
      {415, "Unsupported Media Type"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  for (const auto& [known, phrase] : kPhrases)
    if (known == code) return phrase;
  return {};
}

}  // namespace

// The result points into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

void ReadHeaderLine(std::string_view line, std::string& statusLine, HeaderList& headers) {
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or a 100 Continue): only the last one counts.
    statusLine = std::string(TrimBlanks(line));
    headers.clear();
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    // Split at the first colon, so a value such as a URL keeps its own; repeated names stay as
    // separate entries.
    headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                         std::string(TrimBlanks(line.substr(colon + 1))));
  }
}

std::string BodyToUtf8(std::string body, const std::optional<std::string>& contentType) {
  const std::string charset = contentType ? CharsetOf(*contentType) : std::string();
  if (charset.empty() || EqualsIgnoreCase(charset, "utf-8") || EqualsIgnoreCase(charset, "utf8"))
    return WithoutByteOrderMark(ValidUtf8Kept(std::move(body)));
  // The mark is looked for after conversion, when one carried over from another set has its UTF-8
  // form.
  return WithoutByteOrderMark(DecodeFrom(charset, std::move(body)));
}

std::string StatusText(std::string_view statusLine, long code) {
  std::string text(TrimBlanks(statusLine));
  if (text.empty()) text = "HTTP/1.1 " + std::to_string(code);
  // "HTTP/2 404" has no second blank, so it becomes "HTTP/2 404 Not Found"; a code missing from
  // the table, such as 418, gets no phrase.
  const bool hasReason = text.find(' ', text.find(' ') + 1) != std::string::npos;  // a blank after the code
  if (!hasReason && !ReasonPhrase(code).empty()) text += " " + std::string(ReasonPhrase(code));
  return text;
}

}  // namespace Pelmora::Platform::Desktop
