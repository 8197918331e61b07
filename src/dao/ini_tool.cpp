/*
 * Turns a settings file into lines, and lines into keys and numbers, for the filling templates in
 * the header. Bytes are read in chunks, cut into lines and cached by path, so a later change to
 * the file goes unseen until the process restarts. The parsers report a bad text by returning
 * false and leave it to their callers to end the process through Fail.
 */
#include "dao/ini_tool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "core/ascii_case.hpp"
#include "core/clean_path.hpp"
#include "core/exit_diagnostic.hpp"
#include "core/trim.hpp"

namespace dao {

namespace {

constexpr std::size_t kReadBufferSize = 4096;

// Reads up to one buffer; -1 on a read error, EINTR retried.
ssize_t readSome(int fd, char* buffer) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, kReadBufferSize);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Appends every complete line of `chunk` to `lines`, carrying the unfinished
// rest over in `partial`.
void splitChunk(std::string_view chunk, std::string& partial, std::vector<std::string>& lines) {
  // A line may span chunks: "ab\ncd" yields "ab\n" and leaves "cd" in partial, and a following
  // "e\n" then completes "cde\n".
  for (std::size_t feed; (feed = chunk.find('\n')) != std::string_view::npos;) {
    partial.append(chunk.substr(0, feed + 1));
    lines.push_back(std::move(partial));
    // A moved-from string has unspecified content, so it must be emptied before the next line is
    // gathered.
    partial.clear();
    chunk.remove_prefix(feed + 1);
  }
  partial.append(chunk);
}

// Whether a line's text is "[block]".
bool isHeader(std::string_view text, std::string_view block) {
  // The size is compared first, so front() and back() are not reached on an empty text. The match
  // is exact: "[mysql] " with a trailing blank is no header.
  return text.size() == block.size() + 2 && text.front() == '[' && text.back() == ']' &&
         text.substr(1, block.size()) == block;
}

}  // namespace

core::Error TryReadLines(const std::string& filePath, std::vector<std::string>& lines) {
  const int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return core::Error("open " + filePath + ": " + core::AsciiLowered(std::strerror(errno)));
  }
  char buffer[kReadBufferSize];
  std::string partial;
  for (ssize_t n; (n = readSome(fd, buffer)) > 0;) {
    splitChunk(std::string_view(buffer, static_cast<std::size_t>(n)), partial, lines);
  }
  ::close(fd);
  return {};
}

std::vector<std::string> ReadLines(const std::string& filePath) {
  std::vector<std::string> lines;
  if (core::Error err = TryReadLines(filePath, lines)) ini::Fail("settings file: " + err.Message());
  return lines;
}

const std::vector<std::string>& LinesReadOnce(const std::string& filePath) {
  // Never destroyed: references to the lines are handed out, and a failed
  // read ends the process with the lock held.
  static auto* const mutex = new std::mutex();
  static auto* const read = new std::map<std::string, std::vector<std::string>, std::less<>>();
  // Held during the file read as well, so two threads asking for the same path cannot both read
  // it.
  std::lock_guard lock(*mutex);
  if (const auto found = read->find(filePath); found != read->end()) return found->second;
  // Inserting into a std::map does not move its other elements, so references returned earlier
  // stay valid.
  return read->emplace(filePath, ReadLines(filePath)).first->second;
}

std::string ResolvePath(std::string_view iniPath, std::source_location caller) {
  // The configured path is returned as it stands, neither cleaned nor taken relative to the source
  // folder.
  if (const char* configured = std::getenv("BRINDLET_CONFIG"); configured && *configured) {
    return configured;
  }
  const std::string_view file = caller.file_name();
  // With "src/dao/init.cpp" as the caller and "../../secret.ini" as iniPath, the joined path is
  // "src/dao/../../secret.ini", which cleans to "secret.ini".
  const std::size_t slash = file.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? "." : file.substr(0, slash);
  std::string joined(dir);
  joined += '/';
  joined += iniPath;
  return core::CleanPath(joined);
}

namespace ini {

// The line feed must go first: in "a=1\r\n" it hides the carriage return, which would otherwise
// stay in the value.
std::string_view LineText(std::string_view line) { return core::Trim(core::Trim(line, "\n"), "\r"); }

std::size_t StartLine(const std::vector<std::string>& lines, std::string_view block) {
  // Searches backwards so that the last of several equal headers wins. The index runs one ahead
  // because it is unsigned and could not drop below 0. A result of 0 may also mean no header,
  // which only HasHeader can tell.
  for (std::size_t i = lines.size(); i > 0; --i) {
    if (isHeader(LineText(lines[i - 1]), block)) return i - 1;
  }
  return 0;
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view block) {
  for (const std::string& line : lines) {
    if (isHeader(LineText(line), block)) return true;
  }
  return false;
}

bool SplitPair(std::string_view text, std::string_view& key, std::string_view& value) {
  const std::size_t equals = text.find('=');
  // A second "=" makes the pair invalid, so "a=b=c" is refused and a value cannot contain that
  // sign.
  if (equals == std::string_view::npos || text.find('=', equals + 1) != std::string_view::npos) {
    return false;
  }
  key = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

bool ParseInteger(std::string_view text, std::int64_t& out) {
  // from_chars takes a "-" but no "+"; the digits alone are checked here.
  std::string_view digits = text;
  // Removes one sign at most, so "+-5" still holds a "-" and fails the digit test, as does a lone
  // "-".
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  // "-5" is passed on whole, while "+5" is passed on as "5".
  const std::string_view number = text.front() == '-' ? text : digits;
  std::int64_t parsed = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // A number beyond int64, such as 9223372036854775808, sets ec and is refused before out is
  // touched.
  if (ec != std::errc{} || end != number.data() + number.size()) return false;
  out = parsed;
  return true;
}

core::Error FormatError() { return core::Error("ini 格式错误"); }

void Fail(std::string_view message) { core::ExitWithDiagnostic("brindlet: " + std::string(message)); }

}  // namespace ini

}  // namespace dao
