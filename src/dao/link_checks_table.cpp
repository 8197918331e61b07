/*
 * Asks the database whether the tables of the "links" feature exist, once as an awaitable question
 * and once as a blocking check that can stop the start-up.
 */
#include "dao/link_checks_table.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "dao/stored_schema.hpp"
#include "logging/logging.hpp"
#include "sql/run.hpp"

namespace dao {

// `present` is also false when the query failed, so a caller has to look at the error before
// trusting it.
core::Awaitable<core::Error> HasLinkChecksTable(bool& present) {
  const std::vector<std::string_view> tables = TableNamesOf("links");
  std::vector<std::string_view> missing;
  core::Error err = co_await MissingTables(DB, tables, missing);
  present = !err && missing.empty();
  co_return err;
}

void RequireLinkChecksTable() {
  bool present = false;
  // RunSync finishes the query before `present` is read below. The early return keeps a failed
  // query from being taken for a missing table.
  if (sql::RunSync(HasLinkChecksTable(present))) {
    logging::Print("[links]: the database did not answer; the link checker tries again later");
    return;
  }
  if (!present) ini::Fail("[links] needs the table link_checks, which the database lacks: apply db/schema.sql again");
}

}  // namespace dao
