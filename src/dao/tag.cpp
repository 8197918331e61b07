/*
 * Lists and adds rows of `tags`. AddTag runs its insert in a transaction of its own and reports
 * success only once the commit has succeeded.
 */
#include "dao/tag.hpp"

#include "core/log_value.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Awaitable<core::Error> QueryAllTagsOrderByTime(std::vector<Tag>& resp) {
  // Cleared before the query, so a failure cannot leave the caller's earlier tags in place.
  resp.clear();
  co_return co_await DB.Select("SELECT * FROM `tags` ORDER BY create_time", {}, resp);
}

core::Awaitable<core::Error> AddTag(const std::string& name) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("AddTag Begin Error, Name = [{}], : [{}]\n", core::LogValue(name), core::LogValue(err.Message()));
    co_return err;
  }
  Tag tag{0, name, core::Instant::Now()};
  if (core::Error err = co_await tx.Insert(Tag::TableName(), tag)) {
    // The rollback's own result is dropped; the caller gets the insert's error, which is the
    // cause.
    co_await tx.Rollback();
    logging::Printf("AddTag Error, Callbacked... tagName = [{}]; [{}]", core::LogValue(name),
                    core::LogValue(err.Message()));
    co_return err;
  }
  co_return co_await tx.Commit();
}

}  // namespace dao
