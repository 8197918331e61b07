#pragma once

// The contents of a compiled zone file (TZif): the 64-bit section of a
// version 2 or later file, the 32-bit one of a version 1 file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

struct TzifType {
  std::int32_t offset = 0;  // seconds east of UTC
  bool isDaylight = false;
  bool isStandardTime = false;   // its transitions were given in standard time
  bool isUniversalTime = false;  // ... in UTC
};

struct TzifLeap {
  std::int64_t at = 0;  // UTC seconds, leap seconds counted
  std::int32_t correction = 0;
};

struct TzifData {
  std::vector<std::int64_t> transitions;  // ascending
  std::vector<std::uint8_t> typeIndex;    // the type from each transition on
  std::vector<TzifType> types;
  std::vector<TzifLeap> leaps;
  std::string footer;  // the POSIX rule after the last transition; may be empty
};

// Nothing when `bytes` is not a well-formed zone file.
std::optional<TzifData> ParseTzif(std::string_view bytes);

}  // namespace core
