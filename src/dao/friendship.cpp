/*
 * Runs the statements on the `friendship` table through the shared DB pool. Reads are single
 * statements on the pool, while each write opens its own sql::Tx. In the writes that take hooks
 * the row changes first and the hooks then run on the same transaction, so a failure of either
 * undoes both. Those writes report success only when the commit succeeds.
 */
#include "dao/friendship.hpp"

#include "core/log_value.hpp"
#include "dao/errors_message.hpp"
#include "dao/init.hpp"
#include "dao/placeholders.hpp"
#include "logging/logging.hpp"

namespace dao {

namespace {

constexpr std::string_view kLinksByStatus = "SELECT * FROM `friendship` WHERE (status = ?)";

}  // namespace

core::Awaitable<core::Error> QueryAllFriendLinkByStatus(std::int64_t status, std::vector<FriendShipLink>& fl) {
  fl.clear();
  const sql::Values values{status};
  co_return co_await DB.Select(kLinksByStatus, values, fl);
}

core::Awaitable<core::Error> EachFriendLinkByStatus(std::int64_t status,
                                                    std::function<void(const FriendShipLink&)> each) {
  // `each` is taken by value because the coroutine may suspend, and a reference to a caller's
  // temporary could dangle by the time rows arrive.
  const sql::Values values{status};
  co_return co_await DB.SelectEach(kLinksByStatus, values, std::move(each));
}

core::Awaitable<FriendLinkLookup> HasFriendLinkByID(std::int64_t fid) {
  FriendShipLink link;
  FriendLinkLookup lookup;
  const sql::Values values{fid};
  lookup.err = co_await DB.SelectInto("SELECT * FROM `friendship` WHERE (id = ?)", values, link);
  // Found means a row was read into the record.
  if (link.Status != 0 || link.ID != 0) {
    // Either field is enough: a row with id 7 and status 0 is found through its id. The lookup's
    // err is kept apart, so check it before taking a false `found` as a missing link.
    lookup.found = true;
    lookup.link = link;
  }
  co_return lookup;
}

namespace {

// Lets SelectInto fill a count like any other record; the column name in Fields must match the
// alias `count` in the statement.
struct rowCount {
  std::int64_t Count = 0;

  static constexpr auto Fields() { return std::tuple{core::Column("count", &rowCount::Count, "count")}; }
};

}  // namespace

core::Awaitable<core::Error> CountFriendLinksWithStatus(std::int64_t status, std::int64_t& count) {
  rowCount row;
  const sql::Values values{status};
  core::Error err =
      co_await DB.SelectInto("SELECT count(*) AS `count` FROM `friendship` WHERE (status = ?)", values, row);
  // Assigned on failure too, and the record starts at 0, so a 0 means no links only when the error
  // is empty.
  count = row.Count;
  co_return err;
}

core::Awaitable<core::Error> QueryFriendLinksBySiteLinks(const std::vector<std::string>& siteLinks,
                                                         std::vector<FriendShipLink>& fl) {
  fl.clear();
  // MySQL rejects an empty IN (), so no links asked for means success with no rows and no query.
  if (siteLinks.empty()) co_return core::Error();
  const sql::Values values(siteLinks.begin(), siteLinks.end());
  // Only the placeholders are joined into the text; the links themselves are bound. Three links
  // need three placeholders for the three values.
  const std::string statement =
      "SELECT `id`, `siteLink` FROM `friendship` WHERE (siteLink IN (" + Placeholders(values.size()) + "))";
  co_return co_await DB.Select(statement, values, fl);
}

core::Awaitable<core::Error> UpdateFriendStatusByID(std::int64_t fid, std::int64_t status,
                                                    const std::vector<LinkTxHook>* hooks) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("UpdateFriendStatusByID Begin Error, fid = [{}], : [{}]\n", fid, core::LogValue(err.Message()));
    co_return err;
  }
  const sql::Values values{status, fid};
  sql::ExecResult updated;
  core::Error err =
      co_await tx.Exec("UPDATE `friendship` SET `status` = ? WHERE `friendship`.`id` = ?", values, &updated);
  if (!err && hooks != nullptr) {
    // An unknown fid is no error here: affectedRows is 0, the hooks still run and are told false,
    // and the transaction commits.
    err = co_await RunLinkTxHooks(*hooks, tx, LinkWrite{fid, status, updated.affectedRows == 1, {}});
  }
  if (err) {
    // The rollback's own result is dropped so that the caller gets the error that caused it.
    co_await tx.Rollback();
    logging::Printf("UpdateFriendStatusByID Error, Callbacked... fid = [{}]; [{}]", fid, core::LogValue(err.Message()));
    co_return err;
  }
  co_return co_await tx.Commit();
}

core::Awaitable<core::Error> AddFriendship(FriendShipLink& fs, std::string_view email,
                                           const std::vector<LinkTxHook>* hooks) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("AddFriendship Begin Error, FriendShipLink.Name = [{}], : [{}]\n", core::LogValue(fs.SiteName),
                    core::LogValue(err.Message()));
    co_return err;
  }
  core::Error err = co_await tx.Insert(FriendShipLink::TableName(), fs);
  // Must follow the insert, which gives fs.ID the new id the hooks receive. `email` and `hooks`
  // are not copied on entry, so the caller keeps them alive until the coroutine ends.
  if (!err && hooks != nullptr) err = co_await RunLinkTxHooks(*hooks, tx, LinkWrite{fs.ID, fs.Status, true, email});
  if (err) {
    co_await tx.Rollback();
    logging::Printf("AddFriendship Error, Callbacked... FriendShipLink.Name = [{}]; [{}]", core::LogValue(fs.SiteName),
                    core::LogValue(err.Message()));
    co_return err;
  }
  co_return co_await tx.Commit();
}

core::Awaitable<core::Error> DeleteFriendshipByID(std::int64_t fid) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) {
    logging::Printf("DeleteFriendshipByID DB.Begin() Error, ID is [{}]\n\n", core::LogValue(err.Message()));
    co_return err;
  }
  std::int64_t count = 0;
  const sql::Values values{fid};
  if (core::Error err = co_await tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (id = ?)", values, count)) {
    co_await tx.Rollback();
    co_return err;  // a failed count is the database's failure, not a missing link
  }
  // A DELETE matching no row would succeed, so the count is what tells a missing link apart.
  if (count < 1) {
    logging::Print("No This Friendship");
    co_await tx.Commit();
    co_return NoRecordError;
  }
  core::Error deleted = co_await tx.Exec("DELETE FROM `friendship` WHERE (id = ?)", values);
  core::Error committed = co_await tx.Commit();
  // The DELETE's error comes before the commit's, being the earlier one.
  co_return deleted ? deleted : committed;
}

}  // namespace dao
