#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// How much of one client value a log line carries.
inline constexpr std::size_t kLogValueBytes = 256;

// `value` as a log line may carry it: unchanged when it fits in `maxBytes`,
// otherwise its first bytes up to `maxBytes` (cut on a UTF-8 boundary)
// followed by "…(+N bytes)", N the number of bytes left out. A client cannot
// make one line longer than a few hundred bytes per value.
std::string LogValue(std::string_view value, std::size_t maxBytes = kLogValueBytes);

}  // namespace core
