/*
 * Stores link groups and the places of links in them, keeping positions without gaps. The public
 * changes wrap a private step in `inTransaction`; the step locks the rows concerned, checks the
 * request against them and then renumbers by writing the whole order again. An error from any step
 * rolls everything back, so half-written orders never stay. The functions that take a `Tx` leave
 * both the transaction and the renumbering to their caller.
 */
#include "dao/link_groups.hpp"

#include <algorithm>
#include <string_view>

#include "dao/errors_message.hpp"
#include "dao/init.hpp"

namespace dao {

namespace {

// Carries the single column `id`, so the reads through lockedIds must name or alias their column
// that way.
struct idRow {
  std::int64_t ID = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("id", &idRow::ID, "id")}; }
};

// Runs `body` in a transaction of its own: committed when it succeeds,
// rolled back when it reports an error.
template <class Body>
core::Awaitable<core::Error> inTransaction(Body body) {
  sql::Tx tx;
  if (core::Error err = co_await DB.Begin(tx)) co_return err;
  if (core::Error err = co_await body(tx)) {
    // The rollback's own result is dropped, so that the caller gets the error that caused it.
    co_await tx.Rollback();
    co_return err;
  }
  co_return co_await tx.Commit();
}

// The ids the locking read `statement` answers, in its order.
core::Awaitable<core::Error> lockedIds(sql::Tx& tx, std::string_view statement, const sql::Values& values,
                                       std::vector<std::int64_t>& ids) {
  std::vector<idRow> rows;
  core::Error err = co_await tx.Select(statement, values, rows);
  // Cleared here because callers reuse one vector for several reads, as placeLink does for the old
  // and the new group.
  ids.clear();
  for (const idRow& row : rows) ids.push_back(row.ID);
  co_return err;
}

// The row locks last until the transaction ends, so a second reordering waits instead of numbering
// from an outdated list. The id breaks ties between equal positions.
core::Awaitable<core::Error> groupIdsInOrder(sql::Tx& tx, std::vector<std::int64_t>& ids) {
  co_return co_await lockedIds(tx, "SELECT `id` FROM `link_groups` ORDER BY `position`, `id` FOR UPDATE", {}, ids);
}

core::Awaitable<core::Error> groupLinksInOrder(sql::Tx& tx, std::int64_t groupId, std::vector<std::int64_t>& ids) {
  const sql::Values values{groupId};
  co_return co_await lockedIds(
      tx,
      "SELECT `link_id` AS `id` FROM `link_places` WHERE (`group_id` = ?) ORDER BY `position`, `link_id` FOR UPDATE",
      values, ids);
}

// NoRecordError unless a group has the id.
core::Awaitable<core::Error> requireGroup(sql::Tx& tx, std::int64_t id) {
  std::int64_t n = 0;
  const sql::Values values{id};
  if (core::Error err =
          co_await tx.QueryInt("SELECT count(*) FROM `link_groups` WHERE (`id` = ?) FOR UPDATE", values, n))
    co_return err;
  co_return n == 0 ? NoRecordError : core::Error{};
}

// Position i for the i-th id, by `statement` ("... SET position = ? WHERE id = ?").
core::Awaitable<core::Error> writePositions(sql::Tx& tx, std::string_view statement,
                                            const std::vector<std::int64_t>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const sql::Values values{static_cast<std::int64_t>(i), ids[i]};
    if (core::Error err = co_await tx.Exec(statement, values)) co_return err;
  }
  co_return core::Error{};
}

constexpr std::string_view kGroupPosition = "UPDATE `link_groups` SET `position` = ? WHERE `id` = ?";
// The link id alone identifies the row, since a link has at most one place.
constexpr std::string_view kLinkPosition = "UPDATE `link_places` SET `position` = ? WHERE `link_id` = ?";

constexpr std::string_view kAllGroups =
    "SELECT `id`, `name`, `description`, `position`, `shown` FROM `link_groups` ORDER BY `position`, `id`";
constexpr std::string_view kAllPlaces =
    "SELECT `link_id`, `group_id`, `position` FROM `link_places` ORDER BY `group_id`, `position`, `link_id`";

std::string lockedIf(std::string_view statement, bool lock) {
  return std::string(statement) + (lock ? " FOR UPDATE" : "");
}

// Takes copies, so that sorting leaves the caller's requested order intact. Duplicates count: {1,
// 2, 2} differs from the stored {1, 2, 3}, and so does a list that is too short.
bool sameSet(std::vector<std::int64_t> given, std::vector<std::int64_t> stored) {
  std::sort(given.begin(), given.end());
  std::sort(stored.begin(), stored.end());
  return given == stored;
}

core::Awaitable<core::Error> saveGroup(sql::Tx& tx, LinkGroup& group) {
  if (group.ID != 0) {
    // The update below asks for no row count, so an unknown id has to be found here.
    if (core::Error err = co_await requireGroup(tx, group.ID)) co_return err;
  }
  std::int64_t taken = 0;
  // Excluding the group's own id lets it keep its name; for a new group the id is 0 and excludes
  // no stored one.
  const sql::Values named{group.Name, group.ID};
  if (core::Error err =
          co_await tx.QueryInt("SELECT count(*) FROM `link_groups` WHERE (`name` = ?) AND (`id` <> ?)", named, taken))
    co_return err;
  if (taken > 0) co_return MismatchError;
  if (group.ID == 0) {
    // Positions run from 0 without gaps, so the count is the next free one: with three groups at
    // 0, 1 and 2 the new one gets 3. A position given by the caller is overwritten.
    if (core::Error err = co_await tx.QueryInt("SELECT count(*) FROM `link_groups`", {}, group.Position)) co_return err;
    co_return co_await tx.Insert(LinkGroup::TableName(), group);
  }
  // The position is left out on purpose of the statement: an edit keeps the group where it is, and
  // OrderLinkGroups moves it.
  const sql::Values values{group.Name, group.Description, group.Shown, group.ID};
  co_return co_await tx.Exec("UPDATE `link_groups` SET `name` = ?, `description` = ?, `shown` = ? WHERE `id` = ?",
                             values);
}

core::Awaitable<core::Error> deleteGroup(sql::Tx& tx, std::int64_t id) {
  sql::ExecResult deleted;
  const sql::Values values{id};
  // Its places go with it (ON DELETE CASCADE).
  if (core::Error err = co_await tx.Exec("DELETE FROM `link_groups` WHERE `id` = ?", values, &deleted)) co_return err;
  if (deleted.affectedRows == 0) co_return NoRecordError;
  // Closes the gap: of positions 0, 1 and 2, deleting the middle group leaves 0 and 2, which are
  // rewritten as 0 and 1.
  std::vector<std::int64_t> rest;
  if (core::Error err = co_await groupIdsInOrder(tx, rest)) co_return err;
  co_return co_await writePositions(tx, kGroupPosition, rest);
}

core::Awaitable<core::Error> orderGroups(sql::Tx& tx, const std::vector<std::int64_t>& ids) {
  std::vector<std::int64_t> stored;
  if (core::Error err = co_await groupIdsInOrder(tx, stored)) co_return err;
  // Compared after the locking read, so the set cannot lose a group between this check and the
  // writes.
  if (!sameSet(ids, stored)) co_return MismatchError;
  co_return co_await writePositions(tx, kGroupPosition, ids);
}

// Takes the link out of its old place, closes the gap there, then inserts it into the target
// group's order. For group {5, 7, 9}, moving 5 to position 1 first leaves {7, 9} and then gives
// {7, 5, 9}; the position therefore counts among the other links.
core::Awaitable<core::Error> placeLink(sql::Tx& tx, std::int64_t linkId, std::int64_t groupId, std::int64_t position) {
  std::int64_t links = 0;
  const sql::Values link{linkId};
  if (core::Error err = co_await tx.QueryInt("SELECT count(*) FROM `friendship` WHERE (`id` = ?)", link, links))
    co_return err;
  if (links == 0) co_return NoRecordError;
  if (groupId != 0) {
    if (core::Error err = co_await requireGroup(tx, groupId)) co_return err;
  }
  std::int64_t oldGroup = 0;
  // MAX over no rows is NULL, which COALESCE turns into 0, so an ungrouped link reads as group 0.
  if (core::Error err = co_await tx.QueryInt(
          "SELECT COALESCE(MAX(`group_id`), 0) FROM `link_places` WHERE (`link_id` = ?) FOR UPDATE", link, oldGroup))
    co_return err;
  // Must come before the reads below, or a move within one group would find the link in the list
  // and insert it a second time.
  if (core::Error err = co_await tx.Exec("DELETE FROM `link_places` WHERE `link_id` = ?", link)) co_return err;
  std::vector<std::int64_t> ids;
  // A move within the same group skips this, because the renumbering at the end covers that group
  // anyway.
  if (oldGroup != 0 && oldGroup != groupId) {
    if (core::Error err = co_await groupLinksInOrder(tx, oldGroup, ids)) co_return err;
    if (core::Error err = co_await writePositions(tx, kLinkPosition, ids)) co_return err;
  }
  if (groupId == 0) co_return core::Error{};
  if (core::Error err = co_await groupLinksInOrder(tx, groupId, ids)) co_return err;
  // The cast makes a negative position a huge unsigned one, so it ends up last, like any position
  // past the end.
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(position), ids.size());
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), linkId);
  LinkPlace place{linkId, groupId, static_cast<std::int64_t>(at)};
  // The row has to exist before the renumbering, which only updates; that pass then shifts the
  // links behind it.
  if (core::Error err = co_await tx.Insert(LinkPlace::TableName(), place)) co_return err;
  co_return co_await writePositions(tx, kLinkPosition, ids);
}

core::Awaitable<core::Error> orderGroupLinks(sql::Tx& tx, std::int64_t groupId, const std::vector<std::int64_t>& ids) {
  // Without this, an unknown group with an empty `ids` would compare equal to its empty list and
  // succeed.
  if (core::Error err = co_await requireGroup(tx, groupId)) co_return err;
  std::vector<std::int64_t> stored;
  if (core::Error err = co_await groupLinksInOrder(tx, groupId, stored)) co_return err;
  if (!sameSet(ids, stored)) co_return MismatchError;
  co_return co_await writePositions(tx, kLinkPosition, ids);
}

}  // namespace

core::Awaitable<core::Error> QueryAllLinkGroups(std::vector<LinkGroup>& groups) {
  groups.clear();
  co_return co_await DB.Select(kAllGroups, {}, groups);
}

core::Awaitable<core::Error> QueryAllLinkPlaces(std::vector<LinkPlace>& places) {
  places.clear();
  co_return co_await DB.Select(kAllPlaces, {}, places);
}

// Without `lock` this is a plain read, fit for looking only; a caller that will write from the
// result needs the lock to keep the rows from changing under it.
core::Awaitable<core::Error> ReadAllLinkGroups(sql::Tx& tx, bool lock, std::vector<LinkGroup>& groups) {
  groups.clear();
  co_return co_await tx.Select(lockedIf(kAllGroups, lock), {}, groups);
}

core::Awaitable<core::Error> ReadAllLinkPlaces(sql::Tx& tx, bool lock, std::vector<LinkPlace>& places) {
  places.clear();
  co_return co_await tx.Select(lockedIf(kAllPlaces, lock), {}, places);
}

// One query per name keeps `ids` parallel to `names`: if only the first of two names exists, with
// id 4, the result is {4, 0}. After an error `ids` holds just the names handled so far.
core::Awaitable<core::Error> FindLinkGroupIDs(sql::Tx& tx, bool lock, const std::vector<std::string>& names,
                                              std::vector<std::int64_t>& ids) {
  ids.clear();
  const std::string statement = lockedIf("SELECT `id` FROM `link_groups` WHERE (`name` = ?)", lock);
  for (const std::string& name : names) {
    std::vector<std::int64_t> found;
    const sql::Values values{name};
    if (core::Error err = co_await lockedIds(tx, statement, values, found)) co_return err;
    ids.push_back(found.empty() ? 0 : found.front());
  }
  co_return core::Error{};
}

// Inserts `Position` as given, unlike SaveLinkGroup, which works out the last one.
core::Awaitable<core::Error> InsertLinkGroup(sql::Tx& tx, LinkGroup& group) {
  co_return co_await tx.Insert(LinkGroup::TableName(), group);
}

// The name is not written; the group is found by its ID.
core::Awaitable<core::Error> UpdateLinkGroup(sql::Tx& tx, const LinkGroup& group) {
  const sql::Values values{group.Description, group.Shown, group.Position, group.ID};
  co_return co_await tx.Exec("UPDATE `link_groups` SET `description` = ?, `shown` = ?, `position` = ? WHERE `id` = ?",
                             values);
}

core::Awaitable<core::Error> SetLinkGroupPosition(sql::Tx& tx, std::int64_t id, std::int64_t position) {
  const sql::Values values{position, id};
  co_return co_await tx.Exec(kGroupPosition, values);
}

// The upsert relies on the table's unique key for a link: a link that already has a place is moved
// in its existing row. Neither group is renumbered.
core::Awaitable<core::Error> SetLinkPlace(sql::Tx& tx, const LinkPlace& place) {
  const sql::Values values{place.LinkID, place.GroupID, place.Position};
  co_return co_await tx.Exec(
      "INSERT INTO `link_places` (`link_id`, `group_id`, `position`) VALUES (?, ?, ?) "
      "ON DUPLICATE KEY UPDATE `group_id` = VALUES(`group_id`), `position` = VALUES(`position`)",
      values);
}

// Leaves a gap in the group's positions for the caller to close.
core::Awaitable<core::Error> RemoveLinkPlace(sql::Tx& tx, std::int64_t linkId) {
  const sql::Values values{linkId};
  co_return co_await tx.Exec("DELETE FROM `link_places` WHERE `link_id` = ?", values);
}

core::Awaitable<core::Error> SaveLinkGroup(LinkGroup& group) {
  // The lambda only starts the coroutine and hands it references, so `group` has to live until the
  // await ends; awaiting right here ensures that.
  co_return co_await inTransaction([&group](sql::Tx& tx) { return saveGroup(tx, group); });
}

core::Awaitable<core::Error> DeleteLinkGroupByID(std::int64_t id) {
  co_return co_await inTransaction([id](sql::Tx& tx) { return deleteGroup(tx, id); });
}

core::Awaitable<core::Error> OrderLinkGroups(const std::vector<std::int64_t>& ids) {
  co_return co_await inTransaction([&ids](sql::Tx& tx) { return orderGroups(tx, ids); });
}

core::Awaitable<core::Error> PlaceLink(std::int64_t linkId, std::int64_t groupId, std::int64_t position) {
  co_return co_await inTransaction(
      [linkId, groupId, position](sql::Tx& tx) { return placeLink(tx, linkId, groupId, position); });
}

core::Awaitable<core::Error> OrderGroupLinks(std::int64_t groupId, const std::vector<std::int64_t>& ids) {
  co_return co_await inTransaction([groupId, &ids](sql::Tx& tx) { return orderGroupLinks(tx, groupId, ids); });
}

}  // namespace dao
