#include "dao/admin_friendship.hpp"

#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Error CountFriendLinksByStatus(std::vector<FriendStatusCount>& counts) {
  counts.clear();
  return DB.Select("SELECT status, count(*) AS `count` FROM `friendship` GROUP BY status", {}, counts);
}

core::Error QueryFriendLinkPage(std::int64_t status, std::int64_t offset, std::int64_t limit,
                                std::vector<FriendShipLink>& fl) {
  fl.clear();
  return DB.Select("SELECT * FROM `friendship` WHERE (? = 0 OR status = ?) ORDER BY id DESC LIMIT ? OFFSET ?",
                   {status, status, limit, offset}, fl);
}

core::Error UpdateFriendLinkByID(const FriendShipLink& fs) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("UpdateFriendLinkByID Begin Error, id = [{}], : [{}]\n", fs.ID, err.Message());
    return err;
  }
  std::int64_t count = 0;
  if (core::Error err = tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (id = ?)", {fs.ID}, count)) {
    tx.Rollback();
    logging::Printf("UpdateFriendLinkByID Error, lookup failed, id = [{}]; [{}]", fs.ID, err.Message());
    return err;
  }
  if (count < 1) {
    tx.Rollback();
    logging::Printf("UpdateFriendLinkByID No This Friendship, id = [{}]", fs.ID);
    return NoRecordError;
  }
  if (core::Error err = tx.Exec(
          "UPDATE `friendship` SET `siteName` = ?, `siteLink` = ?, `imgLink` = ?, `intro` = ? WHERE (id = ?)",
          {fs.SiteName, fs.SiteLink, fs.ImgLink, fs.Intro, fs.ID})) {
    tx.Rollback();
    logging::Printf("UpdateFriendLinkByID Error, Callbacked... id = [{}]; [{}]", fs.ID, err.Message());
    return err;
  }
  return tx.Commit();
}

}  // namespace dao
