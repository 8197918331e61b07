#include "dao/exec_alone.hpp"

#include "dao/init.hpp"

namespace dao {

core::Awaitable<core::Error> ExecAlone(std::string statement, sql::Values values, sql::ExecResult* result,
                                       std::source_location where) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx, where)) co_return err;
  if (core::Error err = co_await tx.Exec(statement, values, result, where)) {
    co_await tx.Rollback(where);
    co_return err;
  }
  co_return co_await tx.Commit(where);
}

}  // namespace dao
