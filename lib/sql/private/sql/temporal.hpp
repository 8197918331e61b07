#pragma once

#include <string_view>

#include "core/instant.hpp"

namespace sql {

// Reads the server's date-time text, "2020-07-03" or "2020-07-03 21:03:07"
// with an optional fraction of up to nine digits, as a local wall-clock time.
// The zero date ("0000-00-00 ...") reads as the zero instant.
bool ParseLocalDateTime(std::string_view text, core::Instant& out);

}  // namespace sql
