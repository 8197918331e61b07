/*
 * Writes all of text to fd, continuing after partial writes and EINTR; other errors end it without
 * a report.
 */
#include "core/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace core {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace core
