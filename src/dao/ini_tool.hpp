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

// The lines of the file at `filePath` as ReadLines gives them, read on the
// first call for that path and kept for the life of the process, so that
// every section is filled from one read of the file. Ends the process like
// ReadLines when the file cannot be opened. Safe to call from any thread.
const std::vector<std::string>& LinesReadOnce(const std::string& filePath);

// The settings file to read: BRINDLET_CONFIG when set and not empty, otherwise
// `iniPath` relative to the directory of the caller's source file, cleaned.
std::string ResolvePath(std::string_view iniPath, std::source_location caller);

// Which fields a fill sets: all of them, or those of one kind only (the
// others are left alone, and their values are not checked).
enum class FieldKinds { kAll, kText, kInteger };

namespace ini {

template <FieldKinds kinds, class T>
inline constexpr bool kFills =
    kinds == FieldKinds::kAll || (kinds == FieldKinds::kText && std::is_same_v<T, std::string>) ||
    (kinds == FieldKinds::kInteger && std::is_same_v<T, std::int64_t>);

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

// Sets the field when it is keyed `key` and of `kinds`; false when the field
// is an integer and the value is no number.
template <FieldKinds kinds, class S, class R, class T>
bool SetIfKeyed(S& s, const core::Field<R, T>& field, std::string_view key, std::string_view value) {
  if (field.key != key || !kFills<kinds, T>) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    s.*field.member = std::string(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return ParseInteger(value, s.*field.member);
  }
  return true;
}

// Embedded records and members of other types are not settings.
template <FieldKinds kinds, class S, class Other>
bool SetIfKeyed(S&, const Other&, std::string_view, std::string_view) {
  return true;
}

// Sets every field of `s` keyed `key` (of `kinds`); false when an integer
// field's value is no number.
template <FieldKinds kinds = FieldKinds::kAll, core::Described S>
bool ApplyPair(S& s, std::string_view key, std::string_view value) {
  bool ok = true;
  core::ForEachField<S>([&](const auto& field) { ok = SetIfKeyed<kinds>(s, field, key, value) && ok; });
  return ok;
}

// Writes "brindlet: <message>" as one line to standard error and exits with 2.
[[noreturn]] void Fail(std::string_view message);

}  // namespace ini

// Fills `s` from the lines, starting at the last "[block]" header (or the
// first line when there is none) and going on to the end, later sections
// included. Returns the format error ("ini 格式错误") on a malformed pair or
// integer; fields set before the faulty line keep their new values. With
// `kinds` only the fields of that kind are set, and only their values are
// checked; every line is checked to be a pair.
template <FieldKinds kinds = FieldKinds::kAll, core::Described S>
core::Error FillFromLines(const std::vector<std::string>& lines, std::string_view block, S& s) {
  for (std::size_t i = ini::StartLine(lines, block); i < lines.size(); ++i) {
    const std::string_view text = ini::LineText(lines[i]);
    if (text.empty() || text.front() == '[') continue;
    std::string_view key;
    std::string_view value;
    if (!ini::SplitPair(text, key, value) || !ini::ApplyPair<kinds>(s, key, value)) {
      return ini::FormatError();
    }
  }
  return {};
}

namespace ini {

// FillFromLines, ending the process with the diagnostic naming `path` on a
// format error.
template <FieldKinds kinds = FieldKinds::kAll, core::Described S>
void FillOrFail(const std::string& path, const std::vector<std::string>& lines, std::string_view block, S& s) {
  if (core::Error err = FillFromLines<kinds>(lines, block, s)) Fail("settings file " + path + ": " + err.Message());
}

}  // namespace ini

// Locates the settings file, takes its lines (LinesReadOnce) and applies
// them; on any failure writes one diagnostic line to standard error and
// exits with status 2. No value from the file ever appears in the diagnostic.
template <core::Described S>
void Load(std::string_view iniPath, std::string_view block, S& s,
          std::source_location where = std::source_location::current()) {
  const std::string path = ResolvePath(iniPath, where);
  ini::FillOrFail(path, LinesReadOnce(path), block, s);
}

// Load of the fields of `kinds` only, and only when the file has a "[block]"
// header line, which the filling cannot tell (it starts at the first line
// without one): a file that predates a section may hold lines that no
// section of it would accept. Returns whether the header was there.
template <FieldKinds kinds = FieldKinds::kAll, core::Described S>
bool LoadIfPresent(std::string_view iniPath, std::string_view block, S& s,
                   std::source_location where = std::source_location::current()) {
  const std::string path = ResolvePath(iniPath, where);
  const std::vector<std::string>& lines = LinesReadOnce(path);
  if (!ini::HasHeader(lines, block)) return false;
  ini::FillOrFail<kinds>(path, lines, block, s);
  return true;
}

}  // namespace dao
