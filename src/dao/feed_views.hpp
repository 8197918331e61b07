#pragma once

// The reads of the feeds for the blog's pages and the operator.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

// A stored post of a shown link, with its link. Times in UTC milliseconds.
struct ShownPostRow {
  std::int64_t ID = 0;
  std::int64_t LinkID = 0;
  std::string SiteName;
  std::string SiteLink;
  std::string ImgLink;
  std::string Title;
  std::string Url;
  std::string Summary;
  std::int64_t PublishedAt = 0;
  std::int64_t UpdatedAt = -1;  // -1: none

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &ShownPostRow::ID, "id"),
                      core::Column("linkId", &ShownPostRow::LinkID, "link_id"),
                      core::Column("siteName", &ShownPostRow::SiteName, "siteName"),
                      core::Column("siteLink", &ShownPostRow::SiteLink, "siteLink"),
                      core::Column("imgLink", &ShownPostRow::ImgLink, "imgLink"),
                      core::Column("title", &ShownPostRow::Title, "title"),
                      core::Column("url", &ShownPostRow::Url, "url"),
                      core::Column("summary", &ShownPostRow::Summary, "summary"),
                      core::Column("publishedAt", &ShownPostRow::PublishedAt, "published_at"),
                      core::Column("updatedAt", &ShownPostRow::UpdatedAt, "updated_at")};
  }
};

// A shown link and the state of its feed (-1 and empty: none yet).
struct ShownFeedRow {
  std::int64_t LinkID = 0;
  std::string Outcome;
  std::int64_t FetchedAt = -1;

  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &ShownFeedRow::LinkID, "link_id"),
                      core::Column("outcome", &ShownFeedRow::Outcome, "outcome"),
                      core::Column("fetchedAt", &ShownFeedRow::FetchedAt, "fetched_at")};
  }
};

// A post's place in the lists: what the cap and the order are judged by.
struct PostOrderRow {
  std::int64_t ID = 0;
  std::int64_t LinkID = 0;
  std::int64_t PublishedAt = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &PostOrderRow::ID, "id"),
                      core::Column("linkId", &PostOrderRow::LinkID, "link_id"),
                      core::Column("publishedAt", &PostOrderRow::PublishedAt, "published_at")};
  }
};

// The places of the posts of the shown links (status 2, in no hidden
// group), of `link` alone when given, in no particular order: a narrow read
// of every post, so that the wide rows are read only for those listed.
core::Awaitable<core::Error> QueryShownPostOrder(std::optional<std::int64_t> link, std::vector<PostOrderRow>& rows);

// The posts of `ids` with their links, in no particular order.
core::Awaitable<core::Error> QueryPostsByID(const std::vector<std::int64_t>& ids, std::vector<ShownPostRow>& rows);

// Every shown link with its feed's last outcome and fetch.
core::Awaitable<core::Error> QueryShownFeeds(std::vector<ShownFeedRow>& rows);

// A link and its feed as the operator sees them.
struct FeedViewRow {
  std::int64_t LinkID = 0;
  std::string SiteName;
  std::string SiteLink;
  std::int64_t Status = 0;
  std::string FeedUrl;  // empty: none
  std::string Origin;
  std::int64_t FetchedAt = -1;
  std::string Outcome;
  std::int64_t HttpStatus = 0;
  std::int64_t Failures = 0;
  std::int64_t LastOkAt = -1;
  std::int64_t LastPostAt = -1;
  std::string LastPostTitle;  // of the newest post; empty with no post
  std::string LastPostUrl;
  std::int64_t Gone = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &FeedViewRow::LinkID, "link_id"),
                      core::Column("siteName", &FeedViewRow::SiteName, "siteName"),
                      core::Column("siteLink", &FeedViewRow::SiteLink, "siteLink"),
                      core::Column("status", &FeedViewRow::Status, "status"),
                      core::Column("feedUrl", &FeedViewRow::FeedUrl, "feed_url"),
                      core::Column("origin", &FeedViewRow::Origin, "origin"),
                      core::Column("fetchedAt", &FeedViewRow::FetchedAt, "fetched_at"),
                      core::Column("outcome", &FeedViewRow::Outcome, "outcome"),
                      core::Column("httpStatus", &FeedViewRow::HttpStatus, "http_status"),
                      core::Column("failures", &FeedViewRow::Failures, "failures"),
                      core::Column("lastOkAt", &FeedViewRow::LastOkAt, "last_ok_at"),
                      core::Column("lastPostAt", &FeedViewRow::LastPostAt, "last_post_at"),
                      core::Column("lastPostTitle", &FeedViewRow::LastPostTitle, "last_post_title"),
                      core::Column("lastPostUrl", &FeedViewRow::LastPostUrl, "last_post_url"),
                      core::Column("gone", &FeedViewRow::Gone, "gone")};
  }
};

// Every link (any status) with its feed, by id; or link `linkID` alone.
core::Awaitable<core::Error> QueryFeedViews(std::optional<std::int64_t> linkID, std::vector<FeedViewRow>& rows);

// The feed address of every shown link that has one: (link id, address).
struct FeedAddressRow {
  std::int64_t LinkID = 0;
  std::string FeedUrl;

  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &FeedAddressRow::LinkID, "link_id"),
                      core::Column("feedUrl", &FeedAddressRow::FeedUrl, "feed_url")};
  }
};
core::Awaitable<core::Error> QueryFeedAddresses(std::vector<FeedAddressRow>& rows);

}  // namespace dao
