#pragma once

#include <string>
#include <string_view>

namespace Pelmora::Platform {

// Character entity references as a web page writes them in a link: the named ones of HTML 4
// ("&amp;", "&eacute;", "&euro;"...) and "&apos;". Numeric ones ("&#38;") never reach here: a
// link's "#" starts its fragment, which is cut off first. Anything else stays as written.
std::string DecodeEntities(std::string_view text);

}  // namespace Pelmora::Platform
