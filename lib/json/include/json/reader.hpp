#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "json/each.hpp"
#include "json/key_match.hpp"
#include "json/scanner.hpp"

namespace json {

// Decodes the first JSON value of `body` into `record`, in place:
// - only the first value is read; bytes after it are not looked at;
// - null leaves the record as it is; any other non-object value fails;
// - members select fields by exact key, else by case-folded key, else are
//   skipped (but must be well-formed); null members change nothing (an
//   empty std::optional stays empty, any other value fills it);
// - booleans must be true or false;
// - integers must be decimal integers in range, text must be strings;
//   a mismatch fails the decode after the rest has been read.
// The error's text is for developers only.
template <core::Described R>
core::Error Decode(std::string_view body, R& record);

namespace detail {

template <class T>
inline constexpr bool kNotReadable = false;

template <class T>
bool ReadValue(Scanner& in, T& target, int depth);

// Calls visit(key, member) for each field of `record`, the fields of an
// included record taking its place, until visit returns true.
template <core::Described R, class Visit>
bool FindField(R& record, Visit&& visit) {
  bool found = false;
  core::ForEachField<R>([&](const auto& entry) {
    if (found) return;
    if constexpr (core::IsInlineEntry<std::decay_t<decltype(entry)>>::value) {
      found = FindField(record.*entry.member, visit);
    } else {
      found = visit(entry.key, record.*entry.member);
    }
  });
  return found;
}

// Reads the value of the member `key` into the field it selects.
template <core::Described R>
bool ReadMember(Scanner& in, std::string_view key, R& record, int depth) {
  bool ok = true;
  const auto readIf = [&](auto&& matches) {
    return FindField(record, [&](std::string_view fieldKey, auto& member) {
      if (!matches(fieldKey)) return false;
      ok = ReadValue(in, member, depth);
      return true;
    });
  };
  if (readIf([&](std::string_view fieldKey) { return fieldKey == key; })) return ok;
  if (readIf([&](std::string_view fieldKey) { return KeyFoldEquals(key, fieldKey); })) return ok;
  return in.SkipValue(depth);
}

// At '{': applies the object's members to `record` in document order.
template <core::Described R>
bool ReadObject(Scanner& in, R& record, int depth) {
  if (!in.CheckDepth(depth)) return false;
  in.TryConsume('{');
  if (in.TryConsume('}')) return true;
  std::string key;
  do {
    if (in.Peek() != '"') return in.Fail("member key expected");
    key.clear();
    if (!in.ReadString(key) || !in.Expect(':', "':' expected")) return false;
    if (!ReadMember(in, key, record, depth + 1)) return false;
  } while (in.TryConsume(','));
  return in.Expect('}', "',' or '}' expected");
}

// At '[': replaces the list's elements with the array's.
template <class T>
bool ReadArray(Scanner& in, std::vector<T>& list, int depth) {
  if (!in.CheckDepth(depth)) return false;
  in.TryConsume('[');
  list.clear();
  if (in.TryConsume(']')) return true;
  do {
    if (!ReadValue(in, list.emplace_back(), depth + 1)) return false;
  } while (in.TryConsume(','));
  return in.Expect(']', "',' or ']' expected");
}

// At '[': hands each element of the array to `each`, after its restart.
template <class T>
bool ReadEach(Scanner& in, Each<T>& each, int depth) {
  if (!in.CheckDepth(depth)) return false;
  in.TryConsume('[');
  if (each.restart) each.restart();
  if (in.TryConsume(']')) return true;
  do {
    T element{};
    if (!ReadValue(in, element, depth + 1)) return false;
    each.take(std::move(element));
  } while (in.TryConsume(','));
  return in.Expect(']', "',' or ']' expected");
}

template <class T>
bool ReadValue(Scanner& in, T& target, int depth) {
  if (in.Peek() == 'n') return in.ReadNull();
  if constexpr (std::is_same_v<T, bool>) {
    return in.ReadBool(target, depth);
  } else if constexpr (core::IsOptional<T>::value) {
    if (!target) target.emplace();
    return ReadValue(in, *target, depth);
  } else if constexpr (std::is_integral_v<T>) {
    return in.ReadInteger(target, depth);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return in.ReadText(target, depth);
  } else if constexpr (core::Described<T>) {
    return in.Peek() == '{' ? ReadObject(in, target, depth) : in.SkipMismatch(depth, "an object");
  } else if constexpr (core::IsVector<T>::value) {
    return in.Peek() == '[' ? ReadArray(in, target, depth) : in.SkipMismatch(depth, "an array");
  } else if constexpr (IsEach<T>::value) {
    return in.Peek() == '[' ? ReadEach(in, target, depth) : in.SkipMismatch(depth, "an array");
  } else {
    static_assert(kNotReadable<T>, "no JSON reader for this field type");
  }
}

}  // namespace detail

template <core::Described R>
core::Error Decode(std::string_view body, R& record) {
  Scanner in(body);
  switch (in.Peek()) {
    case -1:
      return core::Error("empty body");
    case 'n':
      in.ReadNull();
      return in.Result();
    case '{':
      detail::ReadObject(in, record, 0);
      return in.Result();
    default:
      return core::Error("the first value is not an object");
  }
}

}  // namespace json
