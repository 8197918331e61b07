#pragma once

// The checks of an imported document's times and of a link's check object.

#include <string>
#include <string_view>

#include "core/instant.hpp"
#include "ctl/settings_file.hpp"
#include "dao/link_health.hpp"
#include "message/link_health.hpp"

namespace ctl {

// Parses RFC 3339 text of the years 1 to 9999 (what a DATETIME holds).
bool ParseStoredTime(std::string_view text, core::Instant& at);

// The instant cut to microseconds, as a DATETIME(6) column keeps it.
core::Instant ToMicroseconds(core::Instant at);

// Fills the check's columns of `row` (Checked = 1) from `view`; every value
// the link checker could not have written is one line of `refusals`,
// starting with `where`. True when there is none.
bool CheckOfView(const message::LinkCheckView& view, dao::LinkHealthRow& row, const std::string& where,
                 Findings& refusals);

}  // namespace ctl
