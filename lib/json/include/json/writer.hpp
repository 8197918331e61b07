#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/fields.hpp"
#include "core/instant.hpp"

namespace json {

// Appends `text` as a JSON string: quoted, with the escapes that keep it safe
// inside HTML (<, >, & as \u003c...), U+2028/U+2029 escaped, and each byte
// that is not part of valid UTF-8 written as \ufffd.
void WriteString(std::string& out, std::string_view text);

// A value already written as compact JSON (by Write), put in as it is: a
// list rendered element by element while its rows are read, for example.
struct Rendered {
  std::string text;
};

namespace detail {

template <class T>
inline constexpr bool kUnsupported = false;

template <std::integral I>
void WriteInteger(std::string& out, I value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace detail

// Appends `value` to `out` as one compact JSON value. T is bool, an integer,
// std::string or std::string_view, core::Instant (RFC 3339 in the local zone),
// a described record (core/fields.hpp), std::nullptr_t (null), Rendered, a
// std::optional of any of these (null when empty; a member described with
// core::OptionalMember is left out instead) or a std::vector of any of these.
template <class T>
void Write(std::string& out, const T& value);

namespace detail {

// Writes the members of `record` without braces, each value through
// `writeValue(out, value)`; a core::Inline entry writes the included
// record's members in its place.
template <core::Described R, class WriteValue>
void WriteMembersWith(std::string& out, const R& record, bool& first, WriteValue& writeValue) {
  core::ForEachField<R>([&](const auto& entry) {
    if constexpr (core::IsInlineEntry<std::decay_t<decltype(entry)>>::value) {
      WriteMembersWith(out, record.*entry.member, first, writeValue);
    } else {
      if constexpr (core::IsOptional<std::decay_t<decltype(record.*entry.member)>>::value) {
        if (entry.omitWhenEmpty && !(record.*entry.member)) return;
      }
      if (!first) out += ',';
      first = false;
      WriteString(out, entry.key);
      out += ':';
      writeValue(out, record.*entry.member);
    }
  });
}

template <core::Described R>
void WriteMembers(std::string& out, const R& record, bool& first) {
  auto write = [](std::string& to, const auto& value) { Write(to, value); };
  WriteMembersWith(out, record, first, write);
}

}  // namespace detail

template <class T>
void Write(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    out += "null";
  } else if constexpr (std::is_same_v<T, Rendered>) {
    out += value.text;
  } else if constexpr (core::IsOptional<T>::value) {
    if (value) {
      Write(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (std::is_integral_v<T>) {
    detail::WriteInteger(out, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    WriteString(out, std::string_view(value));
  } else if constexpr (std::is_same_v<T, core::Instant>) {
    // Digits, signs, 'T', 'Z' and ':' only: nothing to escape.
    out += '"';
    core::AppendRfc3339Local(out, value);
    out += '"';
  } else if constexpr (core::Described<T>) {
    out += '{';
    bool first = true;
    detail::WriteMembers(out, value, first);
    out += '}';
  } else if constexpr (core::IsVector<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i != 0) out += ',';
      Write(out, value[i]);
    }
    out += ']';
  } else {
    static_assert(detail::kUnsupported<T>, "no JSON form for this type");
  }
}

// Writes `record` as Write does, handing the text made so far to
// `flush(out)` after each element of its list members and at the end, so
// that a long document can go out while it is made; `flush` may empty `out`.
template <core::Described R, class Flush>
void WriteFlushing(std::string& out, const R& record, Flush&& flush) {
  auto write = [&](std::string& to, const auto& value) {
    if constexpr (core::IsVector<std::decay_t<decltype(value)>>::value) {
      to += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != 0) to += ',';
        Write(to, value[i]);
        flush(to);
      }
      to += ']';
    } else {
      Write(to, value);
    }
  };
  out += '{';
  bool first = true;
  detail::WriteMembersWith(out, record, first, write);
  out += '}';
  flush(out);
}

// The compact JSON text of `value`.
template <class T>
std::string Encode(const T& value) {
  std::string out;
  Write(out, value);
  return out;
}

}  // namespace json
