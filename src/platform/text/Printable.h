#pragma once

#include <string>
#include <string_view>

namespace Pelmora::Platform {

// Text from outside (a scanned code, a title, a server's message) as it may be written to a
// terminal: every control character shown instead of obeyed, so none can move the cursor,
// clear the screen or cut a line short. C0 characters (line breaks included), DEL and bytes
// that are no UTF-8 become "\xHH"; C1 characters (U+0080..U+009F) become "\u00HH". All other
// UTF-8 is kept as it is.
std::string Printable(std::string_view text);

}  // namespace Pelmora::Platform
