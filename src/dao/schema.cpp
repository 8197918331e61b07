/*
 * Describes the database's tables as constant data: each column with its kind and size, and each
 * table with the settings section that needs it. The startup checks get their table names from
 * TableNamesOf and look for them in the database. The arrays live as long as the program, so the
 * spans and names handed out stay valid.
 */
#include "dao/schema.hpp"

#include "dao/column_limits.hpp"

namespace dao {

namespace {

// Storage sizes in bytes of MySQL's integer types.
constexpr std::int64_t kBigint = 8;
constexpr std::int64_t kInt = 4;
constexpr std::int64_t kTinyint = 1;

// The number beside the kind changes its meaning with it: bytes for integers, characters for text,
// digits after the second for times.
constexpr ColumnShape integer(std::string_view name, std::int64_t bytes) {
  return {name, {ColumnKind::kInteger, bytes}};
}

constexpr ColumnShape text(std::string_view name, std::int64_t characters) {
  return {name, {ColumnKind::kText, characters}};
}

// 6 digits keep microseconds, 0 whole seconds.
constexpr ColumnShape dateTime(std::string_view name, std::int64_t fractionDigits) {
  return {name, {ColumnKind::kDateTime, fractionDigits}};
}

// Taken from the shared limits, so a change there also changes the width expected of every column
// declared with these names.
constexpr std::int64_t kNameChars = MaxNameChars;
constexpr std::int64_t kLinkChars = MaxLinkChars;

constexpr ColumnShape kFriendship[] = {
    integer("id", kBigint),      text("siteName", kNameChars),      text("siteLink", kLinkChars),
    text("imgLink", kLinkChars), text("intro", dao::MaxIntroBytes), integer("status", kBigint),
};

constexpr ColumnShape kTags[] = {integer("id", kBigint), text("name", kNameChars), dateTime("create_time", 6)};

// Times here are integers, unlike the DATETIME columns of kNotifications, which SQL compares with
// UTC_TIMESTAMP().
constexpr ColumnShape kLinkChecks[] = {
    integer("link_id", kBigint),   integer("checked_at", kBigint),
    text("outcome", 32),           integer("http_status", kInt),
    text("final_url", 2048),       integer("elapsed_ms", kBigint),
    integer("failures", kBigint),  integer("last_ok_at", kBigint),
    integer("backlink", kTinyint), text("image", 32),
    integer("due_at", kBigint),    integer("claimed_until", kBigint),
    text("claimed_by", 64),        integer("hidden_by_checker", kTinyint),
};

constexpr ColumnShape kApplicantContacts[] = {integer("link_id", kBigint), text("email", 254)};

// Several widths depend on other code: `delivery_id` holds the 32 digits of NewDeliveryId, and
// `last_error` the 1024 bytes that MarkNotificationAttemptFailed keeps. `claim_token` limits the
// token a sender may pass to ClaimDueNotifications. A new channel name must fit 16 characters;
// "applicant_mail" takes 14.
constexpr ColumnShape kNotifications[] = {
    integer("id", kBigint),
    text("delivery_id", 32),
    text("event", 32),
    text("channel", 16),
    integer("link_id", kBigint),
    text("site_name", kNameChars),
    text("site_link", kLinkChars),
    integer("link_status", kBigint),
    dateTime("created_at", 0),
    text("state", 16),
    integer("attempts", kInt),
    dateTime("window_start", 0),
    dateTime("next_try_at", 0),
    dateTime("claimed_until", 0),
    text("claim_token", 32),
    text("last_error", 1024),
    dateTime("delivered_at", 0),
};

constexpr ColumnShape kLinkGroups[] = {
    integer("id", kBigint),       text("name", kNameChars),   text("description", dao::MaxIntroBytes),
    integer("position", kBigint), integer("shown", kTinyint),
};

constexpr ColumnShape kLinkPlaces[] = {integer("link_id", kBigint), integer("group_id", kBigint),
                                       integer("position", kBigint)};

// `claimed_until` and `claimed_by` have the same shapes as in kLinkChecks, with the time as an
// integer.
constexpr ColumnShape kFeeds[] = {
    integer("link_id", kBigint),
    text("feed_url", 2048),
    text("origin", 16),
    integer("discovered_at", kBigint),
    text("etag", 1024),
    text("last_modified", 128),
    integer("due_at", kBigint),
    integer("failures", kBigint),
    text("outcome", 32),
    integer("http_status", kInt),
    integer("fetched_at", kBigint),
    integer("last_ok_at", kBigint),
    integer("gone", kTinyint),
    integer("claimed_until", kBigint),
    text("claimed_by", 64),
};

constexpr ColumnShape kFeedPosts[] = {
    integer("id", kBigint),
    integer("link_id", kBigint),
    text("post_key", 2048),
    text("key_hash", 64),
    text("url", 2048),
    text("url_hash", 64),
    text("title", 1024),
    text("summary", 1024),
    integer("published_at", kBigint),
    integer("updated_at", kBigint),
    integer("first_seen_at", kBigint),
};

// For binary columns, where the size is a length in bytes rather than characters.
constexpr ColumnShape bytes(std::string_view name, std::int64_t length) { return {name, {ColumnKind::kBytes, length}}; }

// The most a MEDIUMBLOB can hold, 2^24 - 1 bytes.
constexpr std::int64_t kMediumBlob = 16777215;

// `sha256` has room for a 32-byte digest written as 64 hex digits.
constexpr ColumnShape kAvatars[] = {
    integer("link_id", kBigint),    integer("size", kInt), text("sha256", 64),        bytes("bytes", kMediumBlob),
    text("source_url", kLinkChars), text("etag", 255),     text("last_modified", 64), integer("fetched_at", kBigint),
};

constexpr ColumnShape kAvatarFetches[] = {
    integer("link_id", kBigint), text("source_url", kLinkChars),    integer("fetched_at", kBigint), text("outcome", 32),
    integer("due_at", kBigint),  integer("claimed_until", kBigint), text("claimed_by", 64),
};

// The second field is the settings section, and an empty one marks a table that belongs to no
// optional feature. A table left out here is unknown to both functions below, so no startup check
// built on them would miss it.
constexpr TableShape kTables[] = {
    {"friendship", "", kFriendship},
    {"tags", "", kTags},
    {"link_checks", "links", kLinkChecks},
    {"applicant_contacts", "notify", kApplicantContacts},
    {"notifications", "notify", kNotifications},
    {"link_groups", "public", kLinkGroups},
    {"link_places", "public", kLinkPlaces},
    {"feeds", "feeds", kFeeds},
    {"feed_posts", "feeds", kFeedPosts},
    {"avatars", "avatars", kAvatars},
    {"avatar_fetches", "avatars", kAvatarFetches},
};

}  // namespace

std::span<const TableShape> Tables() { return kTables; }

// Names come in the order of kTables: "notify" gives applicant_contacts, then notifications. The
// match is exact, and an unknown section gives an empty list rather than an error, so a misspelt
// one goes unnoticed here.
std::vector<std::string_view> TableNamesOf(std::string_view section) {
  std::vector<std::string_view> names;
  for (const TableShape& table : kTables) {
    if (table.section == section) names.push_back(table.name);
  }
  return names;
}

}  // namespace dao
