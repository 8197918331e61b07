#include "dao/required_tables.hpp"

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

}  // namespace

void RequireTables(std::string_view feature, std::initializer_list<std::string_view> tables) {
  for (const std::string_view table : tables) {
    std::vector<countRow> rows;
    const core::Error err = sql::RunSync(
        DB.Select("SELECT COUNT(*) AS n FROM information_schema.tables WHERE table_schema = DATABASE() AND "
                  "table_name = ?",
                  {std::string(table)}, rows));
    if (err) return;  // no answer: the routes report the database as they always do
    if (rows.empty() || rows.front().Count == 0) {
      ini::Fail("database: table `" + std::string(table) + "` is missing ([" + std::string(feature) +
                "] needs it; apply db/schema.sql)");
    }
  }
}

}  // namespace dao
