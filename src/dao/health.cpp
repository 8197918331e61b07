/*
 * Checks that the database answers by running a constant select that touches no table; the row is
 * dropped and only the error counts.
 */
#include "dao/health.hpp"

#include <cstdint>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "dao/init.hpp"

namespace dao {

namespace {

struct pingRow {
  std::int64_t One = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("one", &pingRow::One, "one")}; }
};

}  // namespace

core::Awaitable<core::Error> PingDatabase() {
  std::vector<pingRow> rows;
  co_return co_await DB.Select("SELECT 1 AS one", {}, rows);
}

}  // namespace dao
