#pragma once

#include <string_view>

namespace check {

// An applicant's address: at most 254 bytes of printable ASCII without
// blanks, one "@" with text on both sides.
bool IsAcceptableEmail(std::string_view email);

}  // namespace check
