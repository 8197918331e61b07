#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace feeds {

// A feed's date in UTC milliseconds: RFC 822 as RSS writes it ("Mon, 04 Jan
// 2027 05:00:00 GMT": the weekday and the seconds optional, a two- or
// four-digit year, the zone a name of RFC 822 or a numeric offset) or RFC
// 3339 as Atom and JSON Feed write it. None for any other text or a date
// out of range.
std::optional<std::int64_t> ReadFeedDate(std::string_view text);

}  // namespace feeds
