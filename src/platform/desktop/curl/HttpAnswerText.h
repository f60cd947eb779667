#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services/Http.h"

// How the desktop client turns what a server sent into a response: header lines, the status
// text of a failed answer and the body as UTF-8. Apart from any transfer, so that a scripted
// client (the answer fuzzer) goes through the very same reading.
namespace Pelmora::Platform::Desktop {

// Without the blanks and line breaks around it.
std::string_view TrimBlanks(std::string_view s);

// One header line as it arrived: a status line ("HTTP/1.1 200 OK") starts a new response and
// drops the headers of an earlier one (a redirect, a 100 Continue); "Name: value" is added,
// trimmed; anything else is ignored.
void ReadHeaderLine(std::string_view line, std::string& statusLine, HeaderList& headers);

// The body as UTF-8 (the declared set, else UTF-8), without a leading byte-order mark. A byte
// that is not valid in that set becomes U+FFFD, so one stray byte in a description cannot make
// the whole answer unreadable; a set that iconv does not know leaves the body as it came.
std::string BodyToUtf8(std::string body, const std::optional<std::string>& contentType);

// "HTTP/1.1 404 Not Found": the status line as received; the standard phrase is added when the
// server sent none (HTTP/2 has none).
std::string StatusText(std::string_view statusLine, long code);

}  // namespace Pelmora::Platform::Desktop
