#pragma once

#include <string>
#include <string_view>

#include "core/instant.hpp"

namespace core {

// RFC 3339 in UTC: 2020-07-03T13:03:07Z, a fraction only when not zero
// (trailing zeros dropped). Independent of the local zone.
std::string FormatRfc3339Utc(Instant at);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" (a "t" or a blank
// for the "T", a "z" for the "Z"; up to nine fraction digits) into `out`;
// false, with `out` left alone, for any other text or a date or time out of
// range. A leap second (:60) is refused.
bool ParseRfc3339(std::string_view text, Instant& out);

}  // namespace core
