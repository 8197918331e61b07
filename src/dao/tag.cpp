#include "dao/tag.hpp"

#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Error QueryAllTagsOrderByTime(std::vector<Tag>& resp) {
  resp.clear();
  return sql::RunSync(DB.Select("SELECT * FROM `tags` ORDER BY create_time", {}, resp));
}

core::Error AddTag(const std::string& name) {
  sql::Tx tx;
  if (core::Error err = sql::RunSync(DB.Begin(tx))) {
    logging::Printf("AddTag Begin Error, Name = [{}], : [{}]\n", name, err.Message());
    return err;
  }
  Tag tag{0, name, core::Instant::Now()};
  if (core::Error err = sql::RunSync(tx.Insert(Tag::TableName(), tag))) {
    sql::RunSync(tx.Rollback());
    logging::Printf("AddTag Error, Callbacked... tagName = [{}]; [{}]", name, err.Message());
    return err;
  }
  return sql::RunSync(tx.Commit());
}

}  // namespace dao
