#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

// Appends `value` in decimal with zeros before it up to `width` digits. Written by hand for the fixed fields of every
// access-log line and answer head: a formatting library's padded field costs several times as much.
inline void AppendZeroPadded(std::string& out, std::uint64_t value, int width) {
  char text[20];
  std::size_t at = sizeof text;
  do {
    text[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const std::size_t digits = sizeof text - at;
  if (width > 0 && static_cast<std::size_t>(width) > digits) out.append(static_cast<std::size_t>(width) - digits, '0');
  out.append(text + at, digits);
}

}  // namespace core
