#include "dao/required_tables.hpp"

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"
#include "dao/init.hpp"
#include "dao/schema.hpp"
#include "dao/stored_schema.hpp"
#include "sql/run.hpp"

namespace dao {

void RequireTables(std::string_view feature) {
  std::vector<std::string_view> missing;
  const core::Error err = sql::RunSync(MissingTables(DB, TableNamesOf(feature), missing));
  if (err) return;  // no answer: the routes report the database as they always do
  if (!missing.empty()) {
    ini::Fail("database: table `" + std::string(missing.front()) + "` is missing ([" + std::string(feature) +
              "] needs it; apply db/schema.sql)");
  }
}

}  // namespace dao
