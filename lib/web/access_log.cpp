#include "web/access_log.hpp"

#include <cstdint>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "core/digits.hpp"
#include "core/utf8_text.hpp"

namespace web {

namespace {

using std::chrono::nanoseconds;

template <typename... Args>
void AppendFormat(std::string& out, fmt::format_string<Args...> format, Args&&... args) {
  fmt::format_to(std::back_inserter(out), format, std::forward<Args>(args)...);
}

// Digits of value / 10^digits, with the fraction's trailing zeros dropped.
void AppendFixedPoint(std::string& out, std::int64_t value, int digits) {
  std::int64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(value / scale), 1);
  core::AppendFraction(out, static_cast<std::uint64_t>(value % scale), digits);
}

// How much of the path, and of the query, one access-log line carries.
constexpr std::size_t kTargetPartBytes = 2048;

// Pads what was appended to `out` from `start` on to `width` code points,
// with blanks before it.
void PadFrom(std::string& out, std::size_t start, std::size_t width) {
  const std::size_t n = core::CodePointCount(std::string_view(out).substr(start));
  if (n < width) out.insert(start, width - n, ' ');
}

void AppendPadLeft(std::string& out, std::string_view text, std::size_t width) {
  const std::size_t n = core::CodePointCount(text);
  if (n < width) out.append(width - n, ' ');
  out += text;
}

void AppendPadRight(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  const std::size_t n = core::CodePointCount(text);
  if (n < width) out.append(width - n, ' ');
}

// Not every code point above ASCII prints: controls, format characters,
// separators other than the ASCII blank, private use and non-characters are
// escaped.
bool IsPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7f) return false;
  if (r < 0x7f) return true;
  if (r <= 0x9f || r == 0xa0 || r == 0xad) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200f) || (r >= 0x2028 && r <= 0x202f)) return false;
  if ((r >= 0x205f && r <= 0x206f) || r == 0x3000 || r == 0xfeff) return false;
  if (r >= 0xe000 && r <= 0xf8ff) return false;
  if ((r >= 0xfff9 && r <= 0xfffb) || (r & 0xfffe) == 0xfffe) return false;
  if (r >= 0xf0000) return false;
  return true;
}

// The bytes 0x07 to 0x0d have escapes of their own: \a \b \t \n \v \f \r.
constexpr std::string_view kLetterEscapes = "abtnvfr";

void AppendEscaped(std::string& out, char32_t r) {
  if (r >= 0x07 && r <= 0x0d) {
    out += '\\';
    out += kLetterEscapes[r - 0x07];
    return;
  }
  if (r < 0x20 || r == 0x7f) {
    AppendFormat(out, "\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    AppendFormat(out, "\\u{:04x}", static_cast<unsigned>(r));
  } else {
    AppendFormat(out, "\\U{:08x}", static_cast<unsigned>(r));
  }
}

// The text's characters as QuoteText writes them, without the quotes.
void AppendQuotedChars(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const auto [rune, length] = core::DecodeUtf8(text);
    if (length == 0) {
      AppendFormat(out, "\\x{:02x}", static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    if (rune == '"' || rune == '\\') {
      out += '\\';
      out += static_cast<char>(rune);
    } else if (IsPrintable(rune)) {
      out += text.substr(0, length);
    } else {
      AppendEscaped(out, rune);
    }
    text.remove_prefix(length);
  }
}

// A part of the target cut as core::LogValue cuts it (on a character
// boundary, the bytes left out counted), then quoted. The cut's note is
// printable and holds no quote or backslash, so it goes as it is.
void AppendTargetPart(std::string& out, std::string_view part) {
  if (part.size() <= kTargetPartBytes) {
    AppendQuotedChars(out, part);
    return;
  }
  const std::size_t kept = core::Utf8CutPoint(part, kTargetPartBytes);
  AppendQuotedChars(out, part.substr(0, kept));
  AppendFormat(out, "…(+{} bytes)", part.size() - kept);
}

void AppendLogTime(std::string& out, const core::DateTime& at) {
  // The fields by hand: once per line, and a padded field through the
  // formatting library costs several times as much.
  if (at.year < 0 || at.year > 9999) {
    AppendFormat(out, "{:04}/{:02}/{:02} - {:02}:{:02}:{:02}", at.year, at.month, at.day, at.hour, at.minute,
                 at.second);
    return;
  }
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.year), 4);
  out += '/';
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.month), 2);
  out += '/';
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.day), 2);
  out += " - ";
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.hour), 2);
  out += ':';
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.minute), 2);
  out += ':';
  core::AppendZeroPadded(out, static_cast<std::uint64_t>(at.second), 2);
}

void AppendLatency(std::string& out, nanoseconds latency) {
  std::int64_t ns = latency.count();
  if (ns == 0) {
    out += "0s";
    return;
  }
  if (ns < 0) {
    out += '-';
    ns = -ns;
  }
  if (ns < 1'000) {
    core::AppendZeroPadded(out, static_cast<std::uint64_t>(ns), 1);
    out += "ns";
    return;
  }
  if (ns < 1'000'000) {
    AppendFixedPoint(out, ns, 3);
    out += "µs";
    return;
  }
  if (ns < 1'000'000'000) {
    AppendFixedPoint(out, ns, 6);
    out += "ms";
    return;
  }
  constexpr std::int64_t kMinute = 60'000'000'000;
  if (ns >= kMinute) {
    if (ns > kMinute) ns -= ns % 1'000'000'000;
    const std::int64_t seconds = ns / 1'000'000'000;
    const std::int64_t hours = seconds / 3600;
    if (hours > 0) AppendFormat(out, "{}h", hours);
    AppendFormat(out, "{}m", seconds / 60 % 60);
  }
  AppendFixedPoint(out, ns % kMinute, 9);
  out += 's';
}

}  // namespace

std::string FormatLogTime(const core::DateTime& at) {
  std::string out;
  AppendLogTime(out, at);
  return out;
}

std::string FormatLatency(nanoseconds latency) {
  std::string out;
  AppendLatency(out, latency);
  return out;
}

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  AppendQuotedChars(out, text);
  out += '"';
  return out;
}

std::string_view StatusColour(int status) {
  if (status >= 200 && status < 300) return "\x1b[97;42m";
  if (status >= 300 && status < 400) return "\x1b[90;47m";
  if (status >= 400 && status < 500) return "\x1b[90;43m";
  return "\x1b[97;41m";
}

std::string_view MethodColour(std::string_view method) {
  if (method == "GET") return "\x1b[97;44m";
  if (method == "POST") return "\x1b[97;46m";
  if (method == "PUT") return "\x1b[90;43m";
  if (method == "DELETE") return "\x1b[97;41m";
  if (method == "PATCH") return "\x1b[97;42m";
  if (method == "HEAD") return "\x1b[97;45m";
  if (method == "OPTIONS") return "\x1b[90;47m";
  return "\x1b[0m";
}

void AppendAccessLine(std::string& out, const AccessEntry& entry, bool colour) {
  const std::string_view reset = colour ? kResetColour : "";
  out += "[BRINDLET] ";
  AppendLogTime(out, entry.finished);
  out += " |";
  out += colour ? StatusColour(entry.status) : "";
  out += ' ';
  if (entry.status >= 100 && entry.status <= 999) {
    core::AppendZeroPadded(out, static_cast<std::uint64_t>(entry.status), 3);
  } else {
    AppendFormat(out, "{:>3}", entry.status);
  }
  out += ' ';
  out += reset;
  out += "| ";
  const std::size_t latencyStart = out.size();
  AppendLatency(out, entry.latency);
  PadFrom(out, latencyStart, 13);
  out += " | ";
  AppendPadLeft(out, entry.clientIP, 15);
  out += " |";
  out += colour ? MethodColour(entry.method) : "";
  out += ' ';
  AppendPadRight(out, entry.method, 7);
  out += ' ';
  out += reset;
  out += " \"";
  AppendTargetPart(out, entry.path);
  if (!entry.rawQuery.empty()) {
    out += '?';
    AppendTargetPart(out, entry.rawQuery);
  }
  out += "\"\n";
  if (entry.errors != nullptr) {
    for (std::size_t i = 0; i < entry.errors->size(); ++i) {
      AppendFormat(out, "Error #{:02}: {}\n", i + 1, (*entry.errors)[i]);
    }
  }
}

std::string FormatAccessLine(const AccessEntry& entry, bool colour) {
  std::string line;
  AppendAccessLine(line, entry, colour);
  return line;
}

}  // namespace web
