/*
 * Stamps messages with the local time and passes them, like raw text, to Write; WriteAll and
 * WriteKept differ only in whether a full queue may drop the text.
 */
#include "logging/logging.hpp"

#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "core/instant.hpp"
#include "logging/writer.hpp"

namespace logging {

std::string Timestamp() {
  const core::DateTime t = core::ToLocal(core::Instant{std::time(nullptr), 0});
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

void Print(std::string_view message) {
  std::string line = Timestamp();
  line.reserve(line.size() + message.size() + 2);
  line += ' ';
  line += message;
  // The blank added above keeps line non-empty, so back() is valid even for an empty message.
  if (line.back() != '\n') line += '\n';
  WriteAll(2, line);
}

void WriteAll(int fd, std::string_view text) { Write(fd, text, Keep::kIfRoom); }

void WriteKept(int fd, std::string_view text) { Write(fd, text, Keep::kAlways); }

}  // namespace logging
