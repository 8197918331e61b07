#pragma once

// The operator's view of the links' feeds: the list, the owner's address,
// and "fetch now".

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "message/header.hpp"

namespace message {

// The newest post of a link's feed.
struct FeedPostView {
  std::string Title;
  std::string Url;

  static constexpr auto Fields() {
    return std::tuple{core::Member("title", &FeedPostView::Title), core::Member("url", &FeedPostView::Url)};
  }
};

// A link's feed; times as RFC 3339 text in UTC, null when there is none.
struct FeedView {
  std::int64_t LinkID = 0;
  std::string SiteName;
  std::string SiteLink;
  std::int64_t Status = 0;
  std::optional<std::string> FeedUrl;  // null: none known
  std::optional<std::string> Origin;   // "owner", "page", "path"; null: none known
  std::optional<std::string> FetchedAt;
  std::optional<std::string> Outcome;  // null: never fetched
  std::optional<std::int64_t> HttpStatus;
  std::int64_t Failures = 0;
  std::optional<std::string> LastOkAt;
  std::optional<std::string> LastPostAt;
  std::optional<FeedPostView> LastPost;   // null: no post
  std::optional<std::int64_t> QuietDays;  // whole days since the last post; null: no post
  bool Gone = false;

  static constexpr auto Fields() {
    return std::tuple{core::Member("linkId", &FeedView::LinkID),
                      core::Member("siteName", &FeedView::SiteName),
                      core::Member("siteLink", &FeedView::SiteLink),
                      core::Member("status", &FeedView::Status),
                      core::Member("feedUrl", &FeedView::FeedUrl),
                      core::Member("origin", &FeedView::Origin),
                      core::Member("fetchedAt", &FeedView::FetchedAt),
                      core::Member("outcome", &FeedView::Outcome),
                      core::Member("httpStatus", &FeedView::HttpStatus),
                      core::Member("failures", &FeedView::Failures),
                      core::Member("lastOkAt", &FeedView::LastOkAt),
                      core::Member("lastPostAt", &FeedView::LastPostAt),
                      core::Member("lastPost", &FeedView::LastPost),
                      core::Member("quietDays", &FeedView::QuietDays),
                      core::Member("gone", &FeedView::Gone)};
  }
};

struct AdminFeedsReq : JSONRequest<AdminFeedsReq> {
  static constexpr auto Fields() { return std::tuple{}; }
};

struct AdminFeedsResp {
  BaseRespHeader Header;
  std::vector<FeedView> Feeds;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminFeedsResp::Header), core::Member("feeds", &AdminFeedsResp::Feeds)};
  }
};

// The owner's address for a link's feed; empty: none, found again.
struct AdminFeedAddressReq : JSONRequest<AdminFeedAddressReq> {
  std::int64_t ID = 0;
  std::string FeedUrl;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &AdminFeedAddressReq::ID),
                      core::Member("feedUrl", &AdminFeedAddressReq::FeedUrl)};
  }
};

// "Fetch now" of one link's feed, answered with its feed as the fetch left it.
struct AdminFeedFetchReq : JSONRequest<AdminFeedFetchReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &AdminFeedFetchReq::ID)}; }
};

struct AdminFeedResp {
  BaseRespHeader Header;
  FeedView Feed;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminFeedResp::Header), core::Member("feed", &AdminFeedResp::Feed)};
  }
};

}  // namespace message
