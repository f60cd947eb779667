#pragma once

#include <string>
#include <string_view>

namespace Pelmora {

// Character entity references as a web page writes them in a link: the named ones of HTML 4
// ("&amp;", "&eacute;", "&euro;"...) and "&apos;", and numeric ones ("&#38;", "&#x26;").
// An unknown or malformed reference stays as written.
std::string DecodeEntities(std::string_view text);

}  // namespace Pelmora
