#include "dao/admin_tag.hpp"

#include <source_location>

#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

namespace {

// Whether tag `id` exists, read inside `tx`; `store` names the caller in the
// log, and a failure is reported at the caller's position.
core::Error lookUpTag(sql::Tx& tx, std::int64_t id, const char* store,
                      std::source_location where = std::source_location::current()) {
  std::int64_t count = 0;
  if (core::Error err = tx.QueryInt("SELECT count(*) FROM `tags` WHERE (id = ?)", {id}, count, where)) {
    logging::Printf("{} Error, lookup failed, id = [{}]; [{}]", store, id, err.Message());
    return err;
  }
  if (count < 1) {
    logging::Printf("{} No This Tag, id = [{}]", store, id);
    return NoRecordError;
  }
  return {};
}

}  // namespace

core::Error DeleteTagByID(std::int64_t id) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("DeleteTagByID Begin Error, id = [{}], : [{}]\n", id, err.Message());
    return err;
  }
  if (core::Error err = lookUpTag(tx, id, "DeleteTagByID")) {
    tx.Rollback();
    return err;
  }
  if (core::Error err = tx.Exec("DELETE FROM `tags` WHERE (id = ?)", {id})) {
    tx.Rollback();
    logging::Printf("DeleteTagByID Error, Callbacked... id = [{}]; [{}]", id, err.Message());
    return err;
  }
  return tx.Commit();
}

core::Error RenameTagByID(std::int64_t id, const std::string& name) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("RenameTagByID Begin Error, id = [{}], : [{}]\n", id, err.Message());
    return err;
  }
  if (core::Error err = lookUpTag(tx, id, "RenameTagByID")) {
    tx.Rollback();
    return err;
  }
  if (core::Error err = tx.Exec("UPDATE `tags` SET `name` = ? WHERE (id = ?)", {name, id})) {
    tx.Rollback();
    logging::Printf("RenameTagByID Error, Callbacked... id = [{}]; [{}]", id, err.Message());
    return err;
  }
  return tx.Commit();
}

}  // namespace dao
