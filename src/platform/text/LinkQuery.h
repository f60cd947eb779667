#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pelmora::Platform {

// A link's query parameters by exact name.
using QueryParameters = std::map<std::string, std::string>;

// The one reading of a link that every way in uses (deep links, links caught in the browser,
// scanned codes). The query of an absolute URL, character entity references decoded, split
// as a form-encoded query; names that differ only in ASCII letter case are one parameter,
// spelled as they first appear, their values joined with "," in order. Never fails: text
// that is no absolute URL gives no parameters. Linear in the number of pieces.
QueryParameters ParseLinkQuery(std::string_view link);

// The pieces of a form-encoded query string in order, names and values percent-decoded as
// UTF-8 ("+" is a blank). Empty pieces and pieces without a name are skipped.
std::vector<std::pair<std::string, std::string>> ParseFormQuery(std::string_view query);

// The query of an absolute URL (a scheme is required): the part after the first "?" and
// before any "#"; none for text that is no absolute URL.
std::optional<std::string_view> QueryOfAbsoluteUrl(std::string_view url);

// The link without the user name and password before its host ("https://u:p@host/" gives
// "https://host/"), so that a link is judged by the host it goes to; other text unchanged.
std::string WithoutUserinfo(std::string_view link);

// The largest height or width a link may give, in centimetres: 20 m, more than any wall.
inline constexpr float kMaxLinkSizeCentimetres = 2000.0f;

// A link's height or width in centimetres, read in the current culture: a finite number
// above zero and at most kMaxLinkSizeCentimetres. Anything else (no number, zero, negative,
// overflowing to infinity, too large) gives none, which the app takes as no size at all.
std::optional<float> ParseLinkSize(std::string_view text);

}  // namespace Pelmora::Platform
