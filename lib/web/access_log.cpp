#include "web/access_log.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/log_value.hpp"
#include "core/utf8_text.hpp"

namespace web {

namespace {

using std::chrono::nanoseconds;

// Digits of value / 10^digits, with the fraction's trailing zeros dropped.
std::string FixedPoint(std::int64_t value, int digits) {
  std::int64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  std::string out = std::to_string(value / scale);
  std::string fraction = fmt::format("{:0{}}", value % scale, digits);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

// How much of the path, and of the query, one access-log line carries.
constexpr std::size_t kTargetPartBytes = 2048;

std::string PadLeft(std::string_view text, std::size_t width) {
  const std::size_t n = core::CodePointCount(text);
  std::string out(n < width ? width - n : 0, ' ');
  out += text;
  return out;
}

std::string PadRight(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t n = core::CodePointCount(text);
  if (n < width) out.append(width - n, ' ');
  return out;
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
    out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
  } else if (r < 0x10000) {
    out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
  } else {
    out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
  }
}

}  // namespace

std::string FormatLogTime(const core::DateTime& at) {
  return fmt::format("{:04}/{:02}/{:02} - {:02}:{:02}:{:02}", at.year, at.month, at.day, at.hour, at.minute, at.second);
}

std::string FormatLatency(nanoseconds latency) {
  std::int64_t ns = latency.count();
  if (ns == 0) return "0s";
  if (ns < 0) return std::string(1, '-').append(FormatLatency(nanoseconds(-ns)));
  if (ns < 1'000) return std::to_string(ns) + "ns";
  if (ns < 1'000'000) return FixedPoint(ns, 3) + "µs";
  if (ns < 1'000'000'000) return FixedPoint(ns, 6) + "ms";
  constexpr std::int64_t kMinute = 60'000'000'000;
  if (ns < kMinute) return FixedPoint(ns, 9) + "s";
  if (ns > kMinute) ns -= ns % 1'000'000'000;
  const std::int64_t seconds = ns / 1'000'000'000;
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds / 60 % 60;
  std::string out;
  if (hours > 0) out += std::to_string(hours) + "h";
  out += std::to_string(minutes) + "m";
  out += FixedPoint(ns % kMinute, 9) + "s";
  return out;
}

std::string QuoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const auto [rune, length] = core::DecodeUtf8(text);
    if (length == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text.front()));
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

std::string FormatAccessLine(const AccessEntry& entry, bool colour) {
  std::string path = core::LogValue(entry.path, kTargetPartBytes);
  if (!entry.rawQuery.empty()) {
    path += '?';
    path += core::LogValue(entry.rawQuery, kTargetPartBytes);
  }
  const std::string_view reset = colour ? kResetColour : "";
  std::string line =
      fmt::format("[BRINDLET] {} |{} {:>3} {}| {} | {} |{} {} {} {}\n", FormatLogTime(entry.finished),
                  colour ? StatusColour(entry.status) : "", entry.status, reset,
                  PadLeft(FormatLatency(entry.latency), 13), PadLeft(entry.clientIP, 15),
                  colour ? MethodColour(entry.method) : "", PadRight(entry.method, 7), reset, QuoteText(path));
  if (entry.errors != nullptr) {
    for (std::size_t i = 0; i < entry.errors->size(); ++i) {
      line += fmt::format("Error #{:02}: {}\n", i + 1, (*entry.errors)[i]);
    }
  }
  return line;
}

}  // namespace web
