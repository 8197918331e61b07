#include "dao/tag.hpp"

#include "core/log_value.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Error QueryAllTagsOrderByTime(std::vector<Tag>& resp) {
  resp.clear();
  return DB.Select("SELECT * FROM `tags` ORDER BY create_time", {}, resp);
}

core::Error AddTag(const std::string& name) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("AddTag Begin Error, Name = [{}], : [{}]\n", core::LogValue(name),
                    core::LogValue(err.Message()));
    return err;
  }
  Tag tag{0, name, core::Instant::Now()};
  if (core::Error err = tx.Insert(Tag::TableName(), tag)) {
    tx.Rollback();
    logging::Printf("AddTag Error, Callbacked... tagName = [{}]; [{}]", core::LogValue(name),
                    core::LogValue(err.Message()));
    return err;
  }
  return tx.Commit();
}

}  // namespace dao
