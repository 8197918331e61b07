/*
 * Turns the text of one result cell into an integer, a string or an instant, one overload for each
 * member type MapRow can fill; a value that does not fit gives an error naming the column.
 */
#include <charconv>

#include <fmt/format.h>

#include "sql/row.hpp"
#include "sql/temporal.hpp"

namespace sql {

namespace {

core::Error Unconvertible(const Cell& cell, std::string_view into) {
  return core::Error(
      fmt::format("sql: cannot convert column \"{}\" value \"{}\" into {}", cell.column, cell.text, into));
}

}  // namespace

core::Error Convert(const Cell& cell, std::int64_t& out) {
  std::int64_t value = 0;
  const char* end = cell.text.data() + cell.text.size();
  auto [next, code] = std::from_chars(cell.text.data(), end, value);
  // The number must fill the whole text: "12abc" parses as 12 but stops before the end.
  if (cell.temporal || cell.text.empty() || code != std::errc{} || next != end) {
    return Unconvertible(cell, "an integer");
  }
  out = value;
  return {};
}

core::Error Convert(const Cell& cell, std::string& out) {
  out.assign(cell.text);
  return {};
}

core::Error Convert(const Cell& cell, core::Instant& out) {
  if (!cell.temporal) return Unconvertible(cell, "an instant");
  if (!ParseLocalDateTime(cell.text, out)) return Unconvertible(cell, "an instant");
  return {};
}

}  // namespace sql
