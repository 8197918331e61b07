#include "dao/friendship.hpp"

#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Error QueryAllFriendLinkByStatus(std::int64_t status, std::vector<FriendShipLink>& fl) {
  fl.clear();
  return sql::RunSync(DB.Select("SELECT * FROM `friendship` WHERE (status = ?)", {status}, fl));
}

FriendLinkLookup HasFriendLinkByID(std::int64_t fid) {
  FriendShipLink link;
  FriendLinkLookup lookup;
  lookup.err = sql::RunSync(DB.SelectInto("SELECT * FROM `friendship` WHERE (id = ?)", {fid}, link));
  // Found means a row was read into the record.
  if (link.Status != 0 || link.ID != 0) {
    lookup.found = true;
    lookup.link = link;
  }
  return lookup;
}

core::Error UpdateFriendStatusByID(std::int64_t fid, std::int64_t status) {
  sql::Tx tx;
  if (core::Error err = sql::RunSync(DB.Begin(tx))) {
    logging::Printf("UpdateFriendStatusByID Begin Error, fid = [{}], : [{}]\n", fid, err.Message());
    return err;
  }
  if (core::Error err = sql::RunSync(tx.Exec("UPDATE `friendship` SET `status` = ? WHERE `friendship`.`id` = ?", {status, fid}))) {
    sql::RunSync(tx.Rollback());
    logging::Printf("UpdateFriendStatusByID Error, Callbacked... fid = [{}]; [{}]", fid, err.Message());
    return err;
  }
  return sql::RunSync(tx.Commit());
}

core::Error AddFriendship(FriendShipLink& fs) {
  sql::Tx tx;
  if (core::Error err = sql::RunSync(DB.Begin(tx))) {
    logging::Printf("AddFriendship Begin Error, FriendShipLink.Name = [{}], : [{}]\n", fs.SiteName, err.Message());
    return err;
  }
  if (core::Error err = sql::RunSync(tx.Insert(FriendShipLink::TableName(), fs))) {
    sql::RunSync(tx.Rollback());
    logging::Printf("AddFriendship Error, Callbacked... FriendShipLink.Name = [{}]; [{}]", fs.SiteName,
                    err.Message());
    return err;
  }
  return sql::RunSync(tx.Commit());
}

core::Error DeleteFriendshipByID(std::int64_t fid) {
  sql::Tx tx;
  if (core::Error err = sql::RunSync(DB.Begin(tx))) {
    logging::Printf("DeleteFriendshipByID DB.Begin() Error, ID is [{}]\n\n", err.Message());
    return err;
  }
  std::int64_t count = 0;
  if (core::Error err = sql::RunSync(tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (id = ?)", {fid}, count))) {
    sql::RunSync(tx.Rollback());
    return err;  // a failed count is the database's failure, not a missing link
  }
  if (count < 1) {
    logging::Print("No This Friendship");
    sql::RunSync(tx.Commit());
    return NoRecordError;
  }
  core::Error deleted = sql::RunSync(tx.Exec("DELETE FROM `friendship` WHERE (id = ?)", {fid}));
  core::Error committed = sql::RunSync(tx.Commit());
  return deleted ? deleted : committed;
}

}  // namespace dao
