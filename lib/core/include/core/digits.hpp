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

// ".25" for 250'000'000 with `digits` 9: '.' and `value` as `digits` digits
// (at most 15), zeros before it kept and after it dropped; nothing for 0.
inline void AppendFraction(std::string& out, std::uint64_t value, int digits) {
  if (value == 0) return;
  char text[16];
  for (int i = digits; i > 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  text[0] = '.';
  int end = digits;
  while (text[end] == '0') --end;
  out.append(text, static_cast<std::size_t>(end) + 1);
}

}  // namespace core
