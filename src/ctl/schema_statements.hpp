#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace ctl {

// One statement of a schema file and what it creates.
struct SchemaStatement {
  enum class Creates { kTable, kIndex };
  Creates creates = Creates::kTable;
  std::string name;   // of the table or the index
  std::string table;  // the table it creates, or the index's table
  std::string text;   // as sent: without its comments and its ";"
};

// The statements of a schema file, each a CREATE TABLE IF NOT EXISTS or a
// CREATE INDEX IF NOT EXISTS in the connection's database. Anything else
// refuses the whole file: the error names the line and why. Statements end
// at ";" outside quotes; "--" and "#" comments run to the end of the line.
core::Error ParseSchema(std::string_view text, std::vector<SchemaStatement>& statements);

}  // namespace ctl
