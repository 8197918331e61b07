#include "dao/link_checks_table.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"
#include "sql/run.hpp"

namespace dao {

namespace {

struct tableCountRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &tableCountRow::Count, "n")}; }
};

}  // namespace

sql::Awaitable<core::Error> HasLinkChecksTable(bool& present) {
  std::vector<tableCountRow> rows;
  const sql::Values table{std::string("link_checks")};
  core::Error err = co_await DB.Select(
      "SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = DATABASE() AND table_name = ?", table,
      rows);
  present = !err && !rows.empty() && rows.front().Count > 0;
  co_return err;
}

void RequireLinkChecksTable() {
  bool present = false;
  if (sql::RunSync(HasLinkChecksTable(present))) {
    logging::Print("[links]: the database did not answer; the link checker tries again later");
    return;
  }
  if (!present) ini::Fail("[links] needs the table link_checks, which the database lacks: apply db/schema.sql again");
}

}  // namespace dao
