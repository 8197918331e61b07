/*
 * Builds the text of an INSERT with quoted identifiers and one placeholder per column; the values
 * themselves are bound separately by the caller.
 */
#include <string>
#include <string_view>
#include <vector>

#include "sql/sql.hpp"

namespace sql::detail {

namespace {

// A back-quoted identifier; a back-quote inside is doubled.
void AppendQuoted(std::string& out, std::string_view name) {
  out += '`';
  // Doubling keeps a back-quote from ending the identifier early: a`b is written as `a``b`.
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  out += '`';
}

}  // namespace

std::string InsertStatement(std::string_view table, const std::vector<std::string_view>& columns) {
  std::string text = "INSERT INTO ";
  AppendQuoted(text, table);
  text += " (";
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      text += ',';
      marks += ',';
    }
    AppendQuoted(text, columns[i]);
    marks += '?';
  }
  text += ") VALUES (" + marks + ")";
  return text;
}

}  // namespace sql::detail
