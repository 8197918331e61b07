/*
 * Runs one statement between its own begin and commit, rolling back when it fails; the second
 * overload goes through the first and keeps only the row count.
 */
#include "dao/exec_alone.hpp"

#include "dao/init.hpp"

namespace dao {

core::Awaitable<core::Error> ExecAlone(std::string statement, sql::Values values, sql::ExecResult* result,
                                       std::source_location where) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx, where)) co_return err;
  if (core::Error err = co_await tx.Exec(statement, values, result, where)) {
    // The rollback's own outcome is dropped, because the caller needs the statement's error.
    co_await tx.Rollback(where);
    co_return err;
  }
  co_return co_await tx.Commit(where);
}

core::Awaitable<core::Error> ExecAlone(std::string statement, sql::Values values, std::uint64_t& affected,
                                       std::source_location where) {
  sql::ExecResult result;
  core::Error err = co_await ExecAlone(std::move(statement), std::move(values), &result, where);
  // A failed commit can leave a count in result, so err decides.
  affected = err ? 0 : result.affectedRows;
  co_return err;
}

}  // namespace dao
