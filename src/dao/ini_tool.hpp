#pragma once

// Reads an ini-style settings file into a described record.
//
// A line's text is the line without line feeds at either end and then without
// carriage returns at either end. Empty texts are skipped, texts starting
// with "[" are section headers, every other text is exactly one key=value
// pair. Fields are matched by key byte for byte; a std::string member takes
// the value unchanged, a std::int64_t member a strict decimal number, members
// of any other type are never filled.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"

namespace dao {

// The lines of the file in order, each with its line feed; text after the last
// line feed is dropped. A read error after opening ends the reading silently.
// When the file cannot be opened the process exits with status 2.
std::vector<std::string> ReadLines(const std::string& filePath);

// ReadLines without exiting: the error's text is "open <path>: <reason>".
core::Error TryReadLines(const std::string& filePath, std::vector<std::string>& lines);

// The settings file to read: BRINDLET_CONFIG when set and not empty, otherwise
// `iniPath` relative to the directory of the caller's source file, cleaned.
std::string ResolvePath(std::string_view iniPath, std::source_location caller);

namespace ini {

// The line without line feeds at either end, then without carriage returns
// at either end; blanks and tabs stay.
std::string_view LineText(std::string_view line);

// Index of the last line whose text is "[block]", else 0.
std::size_t StartLine(const std::vector<std::string>& lines, std::string_view block);

// True when a line's text is "[block]".
bool HasHeader(const std::vector<std::string>& lines, std::string_view block);

// Splits at the single "="; false when the text holds none or more than one.
bool SplitPair(std::string_view text, std::string_view& key, std::string_view& value);

// An optional sign, one or more ASCII digits, nothing else, within int64;
// `out` is left alone when the text is no such number.
bool ParseInteger(std::string_view text, std::int64_t& out);

core::Error FormatError();

// Sets the field when it is keyed `key`; false when the field is an integer
// and the value is no number.
template <class S, class R, class T>
bool SetIfKeyed(S& s, const core::Field<R, T>& field, std::string_view key, std::string_view value) {
  if (field.key != key) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    s.*field.member = std::string(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return ParseInteger(value, s.*field.member);
  }
  return true;
}

// Embedded records and members of other types are not settings.
template <class S, class Other>
bool SetIfKeyed(S&, const Other&, std::string_view, std::string_view) {
  return true;
}

// Sets every field of `s` keyed `key`; false when an integer field's value is
// no number.
template <core::Described S>
bool ApplyPair(S& s, std::string_view key, std::string_view value) {
  bool ok = true;
  core::ForEachField<S>([&](const auto& field) { ok = SetIfKeyed(s, field, key, value) && ok; });
  return ok;
}

// Writes "brindlet: <message>" as one line to standard error and exits with 2.
[[noreturn]] void Fail(std::string_view message);

}  // namespace ini

// Fills `s` from the lines, starting at the last "[block]" header (or the
// first line when there is none) and going on to the end, later sections
// included. Returns the format error ("ini 格式错误") on a malformed pair or
// integer; fields set before the faulty line keep their new values.
template <core::Described S>
core::Error FillFromLines(const std::vector<std::string>& lines, std::string_view block, S& s) {
  for (std::size_t i = ini::StartLine(lines, block); i < lines.size(); ++i) {
    const std::string_view text = ini::LineText(lines[i]);
    if (text.empty() || text.front() == '[') continue;
    std::string_view key;
    std::string_view value;
    if (!ini::SplitPair(text, key, value) || !ini::ApplyPair(s, key, value)) {
      return ini::FormatError();
    }
  }
  return {};
}

// Locates, reads and applies the settings file; on any failure writes one
// diagnostic line to standard error and exits with status 2. No value from
// the file ever appears in the diagnostic.
template <core::Described S>
void Load(std::string_view iniPath, std::string_view block, S& s,
          std::source_location where = std::source_location::current()) {
  const std::string path = ResolvePath(iniPath, where);
  std::vector<std::string> lines;
  if (core::Error err = TryReadLines(path, lines)) ini::Fail("settings file: " + err.Message());
  if (core::Error err = FillFromLines(lines, block, s)) {
    ini::Fail("settings file " + path + ": " + err.Message());
  }
}

// Whether the settings file has a "[block]" header line, which the filling
// cannot tell (it starts at the first line without one). Fails like Load.
bool HasSection(std::string_view iniPath, std::string_view block,
                std::source_location where = std::source_location::current());

}  // namespace dao
