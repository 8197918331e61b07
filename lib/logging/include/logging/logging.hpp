#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace logging {

// "2020/07/15 21:03:07": the local date and time as the standard log writes it.
std::string Timestamp();

// One line on standard error: the time stamp, a blank, the message, and a line
// feed unless the message already ends in one; as WriteAll.
void Print(std::string_view message);

template <class... Args>
void Printf(fmt::format_string<Args...> format, Args&&... args) {
  Print(fmt::format(format, std::forward<Args>(args)...));
}

// All of `text` (whole lines) to the file descriptor, never split for a line
// of ordinary length: through the log's writer once it runs (see
// logging/writer.hpp; the lines may then be dropped while the reader is too
// slow), else at once.
void WriteAll(int fd, std::string_view text);

// As WriteAll, but never dropped: waits for room in the writer's queue, then
// until the text has been written.
void WriteKept(int fd, std::string_view text);

// Standard output, as WriteAll.
inline void Stdout(std::string_view text) { WriteAll(1, text); }

}  // namespace logging
