/*
 * Asks information_schema, with one query for each name in kTables, whether the current database
 * has the tables notifications need, and ends the process at the first one missing.
 */
#include "dao/notify_tables.hpp"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "sql/run.hpp"

namespace dao {

namespace {

struct countRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &countRow::Count, "n")}; }
};

constexpr const char* kTables[] = {"applicant_contacts", "notifications"};

}  // namespace

void RequireNotifyTables() {
  for (const char* table : kTables) {
    std::vector<countRow> rows;
    const core::Error err = sql::RunSync(
        DB.Select("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                  "table_name = ?",
                  {std::string(table)}, rows));
    // Returns instead of continuing, so the tables after this one go unchecked too.
    if (err) return;  // no answer: the routes report the database as they always do
    // COUNT(*) yields a row even when nothing matches, so a missing table shows as a count of 0.
    if (rows.empty() || rows.front().Count == 0) {
      ini::Fail(std::string("database: table `") + table + "` is missing ([notify] needs it; apply db/schema.sql)");
    }
  }
}

}  // namespace dao
