#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace logging {

// "2020/07/15 21:03:07": the local date and time as the standard log writes it.
std::string Timestamp();

// One line on standard error: the time stamp, a blank, the message, and a line
// feed unless the message already ends in one. One write per line.
void Print(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Print(fmt::format(format, std::forward<Args>(args)...));
}

// core::WriteAll: all of `text` to the file descriptor, one write for a line
// of ordinary length, never buffered.
void WriteAll(int fd, std::string_view text);

// Standard output, unbuffered, one write per call.
inline void Stdout(std::string_view text) { WriteAll(1, text); }

}  // namespace logging
