#include "dao/friendship.hpp"

#include "core/log_value.hpp"
#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"

namespace dao {

core::Error QueryAllFriendLinkByStatus(std::int64_t status, std::vector<FriendShipLink>& fl) {
  fl.clear();
  return DB.Select("SELECT * FROM `friendship` WHERE (status = ?)", {status}, fl);
}

FriendLinkLookup HasFriendLinkByID(std::int64_t fid) {
  FriendShipLink link;
  FriendLinkLookup lookup;
  lookup.err = DB.SelectInto("SELECT * FROM `friendship` WHERE (id = ?)", {fid}, link);
  // Found means a row was read into the record.
  if (link.Status != 0 || link.ID != 0) {
    lookup.found = true;
    lookup.link = link;
  }
  return lookup;
}

namespace {

struct rowCount {
  std::int64_t Count = 0;

  static constexpr auto Fields() { return std::tuple{core::Column("count", &rowCount::Count, "count")}; }
};

// "?,?,...,?" for `count` values.
std::string placeholders(std::size_t count) {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += i == 0 ? "?" : ",?";
  return list;
}

}  // namespace

core::Error CountFriendLinksWithStatus(std::int64_t status, std::int64_t& count) {
  rowCount row;
  core::Error err = DB.SelectInto("SELECT count(*) AS `count` FROM `friendship` WHERE (status = ?)", {status}, row);
  count = row.Count;
  return err;
}

core::Error QueryFriendLinksBySiteLinks(const std::vector<std::string>& siteLinks, std::vector<FriendShipLink>& fl) {
  fl.clear();
  if (siteLinks.empty()) return {};
  const sql::Values values(siteLinks.begin(), siteLinks.end());
  return DB.Select("SELECT `id`, `siteLink` FROM `friendship` WHERE (siteLink IN (" + placeholders(values.size()) +
                       "))",
                   values, fl);
}

core::Error UpdateFriendStatusByID(std::int64_t fid, std::int64_t status) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("UpdateFriendStatusByID Begin Error, fid = [{}], : [{}]\n", fid,
                    core::LogValue(err.Message()));
    return err;
  }
  if (core::Error err = tx.Exec("UPDATE `friendship` SET `status` = ? WHERE `friendship`.`id` = ?", {status, fid})) {
    tx.Rollback();
    logging::Printf("UpdateFriendStatusByID Error, Callbacked... fid = [{}]; [{}]", fid,
                    core::LogValue(err.Message()));
    return err;
  }
  return tx.Commit();
}

core::Error AddFriendship(FriendShipLink& fs) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("AddFriendship Begin Error, FriendShipLink.Name = [{}], : [{}]\n",
                    core::LogValue(fs.SiteName), core::LogValue(err.Message()));
    return err;
  }
  if (core::Error err = tx.Insert(FriendShipLink::TableName(), fs)) {
    tx.Rollback();
    logging::Printf("AddFriendship Error, Callbacked... FriendShipLink.Name = [{}]; [{}]",
                    core::LogValue(fs.SiteName), core::LogValue(err.Message()));
    return err;
  }
  return tx.Commit();
}

core::Error DeleteFriendshipByID(std::int64_t fid) {
  sql::Tx tx;
  if (core::Error err = DB.Begin(tx)) {
    logging::Printf("DeleteFriendshipByID DB.Begin() Error, ID is [{}]\n\n", core::LogValue(err.Message()));
    return err;
  }
  std::int64_t count = 0;
  if (core::Error err = tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (id = ?)", {fid}, count)) {
    tx.Rollback();
    return err;  // a failed count is the database's failure, not a missing link
  }
  if (count < 1) {
    logging::Print("No This Friendship");
    tx.Commit();
    return NoRecordError;
  }
  core::Error deleted = tx.Exec("DELETE FROM `friendship` WHERE (id = ?)", {fid});
  core::Error committed = tx.Commit();
  return deleted ? deleted : committed;
}

}  // namespace dao
