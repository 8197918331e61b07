/*
 * Moves outbox rows between waiting, delivered and failed, and reads them for the sender and the
 * operator's list. A sender claims due rows under a token for a limited time, then ends each claim
 * by marking the row delivered, marking the try failed, or releasing it. Those three updates match
 * on the token, so a sender whose row was claimed again by another changes nothing. Due times and
 * claims are compared with the database's UTC clock, so the clocks of the senders play no part.
 */
#include "dao/notifications.hpp"

#include <source_location>

#include "dao/exec_alone.hpp"
#include "dao/init.hpp"
#include "dao/placeholders.hpp"

namespace dao {

namespace {

struct idRow {
  std::int64_t ID = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("id", &idRow::ID, "id")}; }
};

struct countRow {
  std::int64_t Count = 0;
  static constexpr auto Fields() { return std::tuple{core::Column("n", &countRow::Count, "n")}; }
};

// `column`, a DATETIME in UTC, as RFC 3339 text named `name`; '' for NULL.
std::string utcText(std::string_view column, std::string_view name) {
  // The Z is literal text and DATE_FORMAT converts no zone, so a column kept in another zone would
  // be mislabelled as UTC.
  return "COALESCE(DATE_FORMAT(" + std::string(column) + ", '%Y-%m-%dT%H:%i:%sZ'), '') AS `" + std::string(name) + "`";
}

struct emailRow {
  std::string Email;
  static constexpr auto Fields() { return std::tuple{core::Column("email", &emailRow::Email, "email")}; }
};

// The rows as the operator's list reads them, from `notifications` named n.
std::string listSelect() {
  // The site's name and link come from the outbox row, as stored with the event, while `contact`
  // is looked up at the time of reading. The aliases must match the column names in
  // NotificationListRow::Fields.
  return "SELECT n.`id`, n.`delivery_id`, n.`event`, n.`channel`, n.`state`, n.`attempts`, " +
         utcText("n.`created_at`", "created") + ", " + utcText("n.`delivered_at`", "delivered") + ", " +
         utcText("IF(n.`state` = 'waiting', n.`next_try_at`, NULL)", "next_try") +
         ", COALESCE(n.`last_error`, '') AS `last_error`, n.`link_id`, "
         "COALESCE(n.`site_name`, '') AS `site_name`, COALESCE(n.`site_link`, '') AS `site_link`, n.`link_status`, "
         "EXISTS (SELECT 1 FROM `applicant_contacts` c WHERE c.`link_id` = n.`link_id`) AS `contact` "
         "FROM `notifications` n";
}

// A claim whose time has passed counts as none, so the rows of a sender that stopped midway become
// available again without any cleanup.
constexpr const char* kUnclaimed = "(`claimed_until` IS NULL OR `claimed_until` < UTC_TIMESTAMP())";

// Takes row `id` under `token` when nobody holds it; `won` says whether this
// call did.
core::Awaitable<core::Error> claim(std::int64_t id, const std::string& token, std::int64_t claimSeconds, bool& won) {
  sql::ExecResult result;
  const std::string statement =
      std::string(
          "UPDATE `notifications` SET `claim_token` = ?, `claimed_until` = UTC_TIMESTAMP() + INTERVAL ? "
          "SECOND WHERE `id` = ? AND `state` = 'waiting' AND ") +
      kUnclaimed;
  const sql::Values values{token, claimSeconds, id};
  if (core::Error err = co_await ExecAlone(statement, values, &result)) co_return err;
  // The UPDATE tests the state and the claim again, so when two senders have selected the same
  // row, the first changes 1 row and the second 0.
  won = result.affectedRows == 1;
  co_return core::Error();
}

}  // namespace

// Selects candidates first, then claims them one by one, so `out` can hold fewer than `limit` rows
// when other senders win some. After an error midway, `out` keeps the rows read so far, and their
// claims last until they are ended or run out.
core::Awaitable<core::Error> ClaimDueNotifications(const std::vector<std::string>& channels, const std::string& token,
                                                   std::int64_t limit, std::int64_t claimSeconds,
                                                   std::vector<NotificationRow>& out) {
  out.clear();
  // SQL has no empty IN list, so no channels must end here.
  if (channels.empty()) co_return core::Error();
  sql::Values values(channels.begin(), channels.end());
  // The limit goes last because its placeholder follows those of the channels.
  values.emplace_back(limit);
  std::vector<idRow> due;
  // A link's rows go one at a time, its oldest first: none of a link that has
  // a row claimed, and of the others the first due.
  const std::string select =
      "SELECT `id` FROM (SELECT `id`, `next_try_at`, ROW_NUMBER() OVER (PARTITION BY `link_id` ORDER BY `id`) AS "
      "`nth` FROM `notifications` WHERE `state` = 'waiting' AND `channel` IN (" +
      Placeholders(channels.size()) + ") AND `next_try_at` <= UTC_TIMESTAMP() AND " + kUnclaimed +
      " AND `link_id` NOT IN (SELECT `link_id` FROM `notifications` WHERE `state` = 'waiting' AND `claimed_until` >= "
      "UTC_TIMESTAMP())) AS `due` WHERE `nth` = 1 ORDER BY `next_try_at`, `id` LIMIT ?";
  // For example, with rows 10 and 12 of link 7 and row 11 of link 8 all due, 10 and 11 have `nth`
  // 1 and are taken, while 12 waits. If 10 is not due yet, 12 is numbered first instead. The test
  // for links with a claimed row looks at every channel, not just the ones asked for.
  if (core::Error err = co_await DB.Select(select, values, due)) co_return err;
  for (const idRow& row : due) {
    bool won = false;
    if (core::Error err = co_await claim(row.ID, token, claimSeconds, won)) co_return err;
    if (!won) continue;
    // Reading by token as well as id returns no row if the claim has meanwhile passed to another
    // sender, so nothing is added to `out`.
    const sql::Values read{row.ID, token};
    std::vector<NotificationRow> rows;
    if (core::Error err = co_await DB.Select(
            "SELECT `id`, `delivery_id`, `event`, `channel`, `link_id`, COALESCE(`site_name`, '') AS `site_name`, "
            "COALESCE(`site_link`, '') AS `site_link`, `link_status`, "
            "DATE_FORMAT(`created_at`, '%Y-%m-%dT%H:%i:%sZ') AS `time`, `attempts`, "
            "(UTC_TIMESTAMP() >= `window_start` + INTERVAL 3 DAY) AS `window_over` "
            "FROM `notifications` WHERE `id` = ? AND `claim_token` = ?",
            read, rows)) {
      co_return err;
    }
    out.insert(out.end(), rows.begin(), rows.end());
  }
  co_return core::Error();
}

// The successful try is counted too. Clearing the token makes a second call with it match no row.
core::Awaitable<core::Error> MarkNotificationDelivered(std::int64_t id, const std::string& token) {
  const sql::Values values{id, token};
  co_return co_await ExecAlone(
      "UPDATE `notifications` SET `state` = 'delivered', `delivered_at` = UTC_TIMESTAMP(), `attempts` = "
      "`attempts` + 1, `claimed_until` = NULL, `claim_token` = NULL WHERE `id` = ? AND `claim_token` = ?",
      values);
}

// Attempts and `next_try_at` stay as they are, so a row that was due can be claimed again at once.
core::Awaitable<core::Error> ReleaseNotification(std::int64_t id, const std::string& token) {
  const sql::Values values{id, token};
  co_return co_await ExecAlone(
      "UPDATE `notifications` SET `claimed_until` = NULL, `claim_token` = NULL WHERE `id` = ? AND `claim_token` = ?",
      values);
}

core::Awaitable<core::Error> MakeWaitingNotificationsDue(const std::vector<std::string>& channels) {
  if (channels.empty()) co_return core::Error();
  // Rows already due are left out and keep their older times, which decide their place in the
  // claiming order.
  co_return co_await ExecAlone(
      "UPDATE `notifications` SET `next_try_at` = UTC_TIMESTAMP() WHERE `state` = 'waiting' AND `channel` IN (" +
          Placeholders(channels.size()) + ") AND `next_try_at` > UTC_TIMESTAMP()",
      sql::Values(channels.begin(), channels.end()));
}

core::Awaitable<core::Error> MarkNotificationAttemptFailed(std::int64_t id, const std::string& token,
                                                           const std::string& error, std::int64_t delaySeconds,
                                                           bool final) {
  // The error is cut to 1024 bytes, which fits the `last_error` column. With `final` the new
  // `next_try_at` has no effect, since claiming looks only at waiting rows; otherwise a delay of
  // 300 makes the row due in five minutes.
  const sql::Values values{std::string(final ? "failed" : "waiting"), error.substr(0, 1024), delaySeconds, id, token};
  co_return co_await ExecAlone(
      "UPDATE `notifications` SET `state` = ?, `last_error` = ?, `attempts` = `attempts` + 1, `next_try_at` = "
      "UTC_TIMESTAMP() + INTERVAL ? SECOND, `claimed_until` = NULL, `claim_token` = NULL WHERE `id` = ? AND "
      "`claim_token` = ?",
      values);
}

core::Awaitable<core::Error> QueryNotificationsPage(std::int64_t offset, std::int64_t limit,
                                                    std::vector<NotificationListRow>& rows, std::int64_t& total) {
  rows.clear();
  total = 0;
  std::vector<countRow> count;
  // The count and the page are separate queries, so rows written between them can make the two
  // differ slightly.
  if (core::Error err = co_await DB.Select("SELECT COUNT(*) AS n FROM `notifications`", {}, count)) co_return err;
  if (!count.empty()) total = count.front().Count;
  // The order follows the statement, LIMIT before OFFSET: a limit of 20 with an offset of 40 gives
  // the third page.
  const sql::Values paged{limit, offset};
  co_return co_await DB.Select(listSelect() + " ORDER BY n.`id` DESC LIMIT ? OFFSET ?", paged, rows);
}

// `row` is written only when one is found; after an error or a miss it keeps its old content.
core::Awaitable<core::Error> QueryNotification(std::int64_t id, NotificationListRow& row, bool& found) {
  found = false;
  std::vector<NotificationListRow> rows;
  const sql::Values values{id};
  if (core::Error err = co_await DB.Select(listSelect() + " WHERE n.`id` = ?", values, rows)) co_return err;
  if (rows.empty()) co_return core::Error();
  row = std::move(rows.front());
  found = true;
  co_return core::Error();
}

core::Awaitable<core::Error> ResendNotification(std::int64_t id, bool& resent) {
  resent = false;
  const sql::Values values{id};
  sql::ExecResult result;
  // Only a failed row matches, so a waiting or delivered one is never sent again by this.
  // Resetting `window_start` makes `window_over` 0 for the coming tries; `last_error` stays until
  // another try fails.
  if (core::Error err = co_await ExecAlone(
          "UPDATE `notifications` SET `state` = 'waiting', `attempts` = 0, `window_start` = UTC_TIMESTAMP(), "
          "`next_try_at` = UTC_TIMESTAMP(), `claimed_until` = NULL, `claim_token` = NULL WHERE `id` = ? AND "
          "`state` = 'failed'",
          values, &result)) {
    co_return err;
  }
  resent = result.affectedRows == 1;
  co_return core::Error();
}

core::Awaitable<core::Error> QueryWaitingSummary(WaitingSummary& summary) {
  std::vector<WaitingSummary> rows;
  // Without waiting rows MIN gives NULL, which COALESCE turns into 0.
  if (core::Error err = co_await DB.Select(
          "SELECT COUNT(*) AS `waiting`, COALESCE(TIMESTAMPDIFF(SECOND, MIN(`window_start`), UTC_TIMESTAMP()), 0) "
          "AS `oldest` FROM `notifications` WHERE `state` = 'waiting'",
          {}, rows)) {
    co_return err;
  }
  summary = rows.empty() ? WaitingSummary{} : rows.front();
  co_return core::Error();
}

core::Awaitable<core::Error> ReadApplicantContact(std::int64_t linkId, std::optional<std::string>& email) {
  // Cleared before the query, so an error can't leave an earlier address in `email`.
  email.reset();
  std::vector<emailRow> rows;
  const sql::Values values{linkId};
  if (core::Error err =
          co_await DB.Select("SELECT `email` FROM `applicant_contacts` WHERE `link_id` = ?", values, rows)) {
    co_return err;
  }
  if (!rows.empty()) email = std::move(rows.front().Email);
  co_return core::Error();
}

}  // namespace dao
