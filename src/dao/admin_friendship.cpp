/*
 * Counts, lists and edits friend links through the shared pool dao::DB. The two reads are single
 * statements that empty the caller's vector first. The edit does its lookup and its update in one
 * transaction and rolls back when either fails or the id is unknown.
 */
#include "dao/admin_friendship.hpp"

#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Awaitable<core::Error> CountFriendLinksByStatus(std::vector<FriendStatusCount>& counts) {
  counts.clear();
  co_return co_await DB.Select("SELECT status, count(*) AS `count` FROM `friendship` GROUP BY status", {}, counts);
}

core::Awaitable<core::Error> QueryFriendLinkPage(std::int64_t status, std::int64_t offset, std::int64_t limit,
                                                 std::vector<FriendShipLink>& fl) {
  fl.clear();
  // The status is bound twice, once for the "0 means all" test, and limit comes before offset,
  // unlike in the parameters. Offset 40 and limit 20 over all links bind 0, 0, 20, 40.
  const sql::Values values{status, status, limit, offset};
  co_return co_await DB.Select(
      "SELECT * FROM `friendship` WHERE (? = 0 OR status = ?) ORDER BY id DESC LIMIT ? OFFSET ?", values, fl);
}

core::Awaitable<core::Error> UpdateFriendLinkByID(const FriendShipLink& fs) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("UpdateFriendLinkByID Begin Error, id = [{}], : [{}]\n", fs.ID, err.Message());
    co_return err;
  }
  std::int64_t count = 0;
  const sql::Values lookup{fs.ID};
  if (core::Error err = co_await tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (id = ?)", lookup, count)) {
    co_await tx.Rollback();
    logging::Printf("UpdateFriendLinkByID Error, lookup failed, id = [{}]; [{}]", fs.ID, err.Message());
    co_return err;
  }
  if (count < 1) {
    co_await tx.Rollback();
    logging::Printf("UpdateFriendLinkByID No This Friendship, id = [{}]", fs.ID);
    co_return NoRecordError;
  }
  // fs.Status is not among the fields, so a caller who sets it changes nothing by it.
  const sql::Values fields{fs.SiteName, fs.SiteLink, fs.ImgLink, fs.Intro, fs.ID};
  if (core::Error err = co_await tx.Exec(
          "UPDATE `friendship` SET `siteName` = ?, `siteLink` = ?, `imgLink` = ?, `intro` = ? WHERE (id = ?)",
          fields)) {
    co_await tx.Rollback();
    logging::Printf("UpdateFriendLinkByID Error, Callbacked... id = [{}]; [{}]", fs.ID, err.Message());
    co_return err;
  }
  co_return co_await tx.Commit();
}

}  // namespace dao
