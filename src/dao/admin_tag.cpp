/*
 * Deletes or renames a tag, each in a transaction of its own on dao::DB. Both functions begin,
 * call lookUpTag, run one statement and commit. lookUpTag only logs and returns the error: the
 * transaction belongs to its caller, who must roll it back.
 */
#include "dao/admin_tag.hpp"

#include <source_location>

#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

namespace {

// Whether tag `id` exists, read inside `tx`; `store` names the caller in the
// log, and a failure is reported at the caller's position.
core::Awaitable<core::Error> lookUpTag(sql::Tx& tx, std::int64_t id, const char* store,
                                       std::source_location where = std::source_location::current()) {
  std::int64_t count = 0;
  const sql::Values values{id};
  if (core::Error err = co_await tx.QueryInt("SELECT count(*) FROM `tags` WHERE (id = ?)", values, count, where)) {
    logging::Printf("{} Error, lookup failed, id = [{}]; [{}]", store, id, err.Message());
    co_return err;
  }
  if (count < 1) {
    logging::Printf("{} No This Tag, id = [{}]", store, id);
    // An error of its own lets callers tell an unknown id from a failed query.
    co_return NoRecordError;
  }
  co_return core::Error();
}

}  // namespace

core::Awaitable<core::Error> DeleteTagByID(std::int64_t id) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("DeleteTagByID Begin Error, id = [{}], : [{}]\n", id, err.Message());
    co_return err;
  }
  if (core::Error err = co_await lookUpTag(tx, id, "DeleteTagByID")) {
    co_await tx.Rollback();
    co_return err;
  }
  const sql::Values values{id};
  // A DELETE that matches no row is no error in SQL, so without the lookup before it an unknown id
  // would end as a success.
  if (core::Error err = co_await tx.Exec("DELETE FROM `tags` WHERE (id = ?)", values)) {
    co_await tx.Rollback();
    logging::Printf("DeleteTagByID Error, Callbacked... id = [{}]; [{}]", id, err.Message());
    co_return err;
  }
  co_return co_await tx.Commit();
}

core::Awaitable<core::Error> RenameTagByID(std::int64_t id, const std::string& name) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("RenameTagByID Begin Error, id = [{}], : [{}]\n", id, err.Message());
    co_return err;
  }
  if (core::Error err = co_await lookUpTag(tx, id, "RenameTagByID")) {
    co_await tx.Rollback();
    co_return err;
  }
  // Values bind in the order of the placeholders, so the name comes before the id. A rename to the
  // name the tag already has succeeds, because the lookup decides and not the number of changed
  // rows.
  const sql::Values values{name, id};
  if (core::Error err = co_await tx.Exec("UPDATE `tags` SET `name` = ? WHERE (id = ?)", values)) {
    co_await tx.Rollback();
    logging::Printf("RenameTagByID Error, Callbacked... id = [{}]; [{}]", id, err.Message());
    co_return err;
  }
  co_return co_await tx.Commit();
}

}  // namespace dao
