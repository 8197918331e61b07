/*
 * Turns an operation's name into a coroutine that sends the statements of one request. The reading
 * operations select straight on the pool into local vectors that are dropped when the coroutine
 * ends. The writing ones open a transaction, and the first error ends the operation and becomes
 * its result. OperationNamed is the way in, and approval alone uses the id range and the sequence.
 */
#include "dblimit/operations.hpp"

#include <vector>

#include "dao/link_group_rows.hpp"
#include "dao/table.hpp"

namespace dblimit {

namespace {

// The values that the load's request bodies carry (bench/lua).
constexpr std::string_view kTagName = "bench";
// Rows that application inserts with this status stay out of friendList and publicLinks, which
// select on kStatusShown.
constexpr std::int64_t kStatusApplied = 1;
constexpr std::int64_t kStatusShown = 2;

core::Awaitable<core::Error> tagList(sql::Pool& pool, std::uint64_t) {
  std::vector<dao::Tag> tags;
  co_return co_await pool.Select("SELECT * FROM `tags` ORDER BY create_time", {}, tags);
}

core::Awaitable<core::Error> tagAdd(sql::Pool& pool, std::uint64_t) {
  sql::Tx tx;
  if (core::Error err = co_await pool.Begin(tx)) co_return err;
  dao::Tag tag{0, std::string(kTagName), core::Instant::Now()};
  if (core::Error err = co_await tx.Insert(dao::Tag::TableName(), tag)) {
    // The rollback's own result is dropped, so the caller gets the error that caused it.
    co_await tx.Rollback();
    co_return err;
  }
  co_return co_await tx.Commit();
}

core::Awaitable<core::Error> friendList(sql::Pool& pool, std::uint64_t) {
  std::vector<dao::FriendShipLink> links;
  const sql::Values values{kStatusShown};
  co_return co_await pool.Select("SELECT * FROM `friendship` WHERE (status = ?)", values, links);
}

// The public list's two reads: the shown groups, then the shown links with their places (sorted by the server).
core::Awaitable<core::Error> publicLinks(sql::Pool& pool, std::uint64_t) {
  std::vector<dao::LinkGroup> groups;
  if (core::Error err = co_await pool.Select(
          "SELECT `id`, `name`, `description`, `position`, `shown` FROM `link_groups` WHERE (`shown` = 1) "
          "ORDER BY `position`, `id`",
          {}, groups)) {
    co_return err;
  }
  std::vector<dao::PlacedLink> links;
  // The left joins keep a link that has no place, with group_id and position read as 0. A link
  // placed in a group that is not shown is left out.
  const sql::Values values{kStatusShown};
  co_return co_await pool.Select(
      "SELECT f.`id`, f.`siteName`, f.`siteLink`, f.`imgLink`, f.`intro`, COALESCE(p.`group_id`, 0) AS `group_id`, "
      "COALESCE(p.`position`, 0) AS `position` FROM `friendship` f "
      "LEFT JOIN `link_places` p ON p.`link_id` = f.`id` LEFT JOIN `link_groups` g ON g.`id` = p.`group_id` "
      "WHERE (f.`status` = ?) AND (g.`id` IS NULL OR g.`shown` = 1)",
      values, links);
}

core::Awaitable<core::Error> application(sql::Pool& pool, std::uint64_t) {
  sql::Tx tx;
  if (core::Error err = co_await pool.Begin(tx)) co_return err;
  dao::FriendShipLink link{0,           "bench",       "https://example.org/", "https://example.org/logo.png",
                           "benchmark", kStatusApplied};
  if (core::Error err = co_await tx.Insert(dao::FriendShipLink::TableName(), link)) {
    co_await tx.Rollback();
    co_return err;
  }
  co_return co_await tx.Commit();
}

// The check's lookup, then the update in its transaction.
core::Awaitable<core::Error> approval(sql::Pool& pool, std::uint64_t sequence, IdRange ids) {
  // Both ends count: 10 to 14 gives a span of 5, and sequence 7 picks 10 + 7 % 5 = 12.
  // OperationNamed refuses a range with last below first, so the span is not 0 for the modulo.
  // Threads count separately and may update the same row at once.
  const std::int64_t span = ids.last - ids.first + 1;
  const std::int64_t id = ids.first + static_cast<std::int64_t>(sequence % static_cast<std::uint64_t>(span));
  dao::FriendShipLink link;
  const sql::Values byId{id};
  if (core::Error err = co_await pool.SelectInto("SELECT * FROM `friendship` WHERE (id = ?)", byId, link)) {
    co_return err;
  }
  // An id of 0 is taken as no row found, and the operation fails before a transaction is opened.
  if (link.ID == 0) co_return core::Error("no such link");
  sql::Tx tx;
  if (core::Error err = co_await pool.Begin(tx)) co_return err;
  const sql::Values update{kStatusShown, id};
  if (core::Error err = co_await tx.Exec("UPDATE `friendship` SET `status` = ? WHERE `friendship`.`id` = ?", update)) {
    co_await tx.Rollback();
    co_return err;
  }
  co_return co_await tx.Commit();
}

}  // namespace

Operation OperationNamed(std::string_view name, IdRange ids) {
  if (name == "tag_list") return tagList;
  if (name == "tag_add") return tagAdd;
  if (name == "friend_list") return friendList;
  if (name == "public_links") return publicLinks;
  if (name == "application") return application;
  if (name == "approval") {
    // An empty range gives the same empty function as an unknown name, so the caller tests for
    // both at once.
    if (ids.last < ids.first) return {};
    // The range is captured by value, so the function does not depend on the caller's variable.
    return [ids](sql::Pool& pool, std::uint64_t sequence) { return approval(pool, sequence, ids); };
  }
  return {};
}

}  // namespace dblimit
