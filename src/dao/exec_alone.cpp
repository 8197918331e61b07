#include "dao/exec_alone.hpp"

#include "dao/init.hpp"

namespace dao {

core::Awaitable<core::Error> ExecAlone(std::string_view statement, const sql::Values& values, std::uint64_t& affected) {
  affected = 0;
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) co_return err;
  sql::ExecResult result;
  if (core::Error err = co_await tx.Exec(statement, values, &result)) {
    co_await tx.Rollback();
    co_return err;
  }
  if (core::Error err = co_await tx.Commit()) co_return err;
  affected = result.affectedRows;
  co_return core::Error();
}

}  // namespace dao
