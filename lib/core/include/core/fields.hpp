#pragma once

// How a record describes its members, once, for every layer that reads or
// writes it (JSON reader and writer, database row mapper):
//
//   struct Tag {
//     std::int64_t ID = 0;
//     std::string Name;
//     static constexpr auto Fields() {
//       return std::tuple{core::Column("id", &Tag::ID, "id"),
//                         core::Column("name", &Tag::Name, "name")};
//     }
//   };
//
// Member types: std::int64_t, std::string, core::Instant, a described record
// (nested object), std::vector of a described record (array). core::Inline
// includes a described record without a name of its own: its members take
// its place in the enclosing record.

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace core {

template <class Record, class T>
struct Field {
  std::string_view key;  // JSON key
  T Record::*member;
  std::string_view column;     // table column; empty when the record is no table row
  bool omitWhenEmpty = false;  // an empty std::optional member is left out of the JSON written
};

template <class Record, class T>
struct Inline {
  T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> Member(std::string_view key, T Record::*member) {
  return {key, member, {}};
}

// A std::optional member that the JSON writer leaves out while it is empty
// (in place of writing null).
template <class Record, class T>
constexpr Field<Record, T> OptionalMember(std::string_view key, T Record::*member) {
  return {key, member, {}, true};
}

template <class Record, class T>
constexpr Field<Record, T> Column(std::string_view key, T Record::*member, std::string_view column) {
  return {key, member, column};
}

template <class Record, class T>
constexpr Inline<Record, T> Embedded(T Record::*member) {
  return {member};
}

// True for a core::Inline entry of a record's field table.
template <class Entry>
struct IsInlineEntry : std::false_type {};
template <class R, class T>
struct IsInlineEntry<Inline<R, T>> : std::true_type {};

template <class T>
concept Described = requires { T::Fields(); };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Calls visit(field) for each entry of R's table, in declaration order.
template <Described R, class Visit>
constexpr void ForEachField(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, R::Fields());
}

}  // namespace core
