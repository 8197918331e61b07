#include "logging/logging.hpp"

#include <cerrno>
#include <ctime>

#include <unistd.h>

#include "core/write_all.hpp"

namespace logging {

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour, parts.tm_min, parts.tm_sec);
}

void Print(std::string_view message) {
  std::string line = Timestamp();
  line.reserve(line.size() + message.size() + 2);
  line += ' ';
  line += message;
  if (line.back() != '\n') line += '\n';
  WriteAll(2, line);
}

void WriteAll(int fd, std::string_view text) { core::WriteAll(fd, text); }

}  // namespace logging
