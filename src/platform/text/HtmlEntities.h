#pragma once

#include <string>
#include <string_view>

namespace Pelmora::Platform {

// Character entity references as a web page writes them in a link and a shop in its texts: the named ones of HTML 4
// ("&amp;", "&eacute;", "&euro;"...) and "&apos;", and numeric ones ("&#038;", "&#x2013;"). Anything else
// stays as written.
std::string DecodeEntities(std::string_view text);

}  // namespace Pelmora::Platform
