#pragma once

// The answers of the public posts routes, one record per layout.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace message {

// The link a post belongs to, as the blog's pages show it.
struct PostLink {
  std::int64_t ID = 0;
  std::string SiteName;
  std::string Link;
  std::string Avatar;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &PostLink::ID), core::Member("siteName", &PostLink::SiteName),
                      core::Member("link", &PostLink::Link), core::Member("avatar", &PostLink::Avatar)};
  }
};

// A post; times as RFC 3339 text in UTC.
struct PublicPost {
  std::string Title;
  std::string Url;
  std::string Summary;
  std::string PublishedAt;
  std::optional<std::string> UpdatedAt;  // null: the feed gave none
  PostLink Link;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("title", &PublicPost::Title),         core::Member("url", &PublicPost::Url),
        core::Member("summary", &PublicPost::Summary),     core::Member("publishedAt", &PublicPost::PublishedAt),
        core::Member("updatedAt", &PublicPost::UpdatedAt), core::Member("link", &PublicPost::Link)};
  }
};

// format=brindlet; `total` counts the posts of the list, every page.
struct PublicPostsResp {
  std::vector<PublicPost> Posts;
  std::int64_t Total = 0;
  std::optional<std::string> UpdatedAt;  // the last fetch of a shown link's feed; null: none yet

  static constexpr auto Fields() {
    return std::tuple{core::Member("posts", &PublicPostsResp::Posts), core::Member("total", &PublicPostsResp::Total),
                      core::Member("updatedAt", &PublicPostsResp::UpdatedAt)};
  }
};

// format=fcircle: the layout friend-circle pages read.
struct FcircleStatistics {
  std::int64_t FriendsNum = 0;
  std::int64_t ActiveNum = 0;
  std::int64_t ErrorNum = 0;
  std::int64_t ArticleNum = 0;
  std::string LastUpdatedTime;

  static constexpr auto Fields() {
    return std::tuple{core::Member("friends_num", &FcircleStatistics::FriendsNum),
                      core::Member("active_num", &FcircleStatistics::ActiveNum),
                      core::Member("error_num", &FcircleStatistics::ErrorNum),
                      core::Member("article_num", &FcircleStatistics::ArticleNum),
                      core::Member("last_updated_time", &FcircleStatistics::LastUpdatedTime)};
  }
};

struct FcircleArticle {
  std::int64_t Floor = 0;
  std::string Title;
  std::string Created;
  std::string Updated;
  std::string Link;
  std::string Author;
  std::string Avatar;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("floor", &FcircleArticle::Floor),     core::Member("title", &FcircleArticle::Title),
        core::Member("created", &FcircleArticle::Created), core::Member("updated", &FcircleArticle::Updated),
        core::Member("link", &FcircleArticle::Link),       core::Member("author", &FcircleArticle::Author),
        core::Member("avatar", &FcircleArticle::Avatar)};
  }
};

struct FcirclePostsResp {
  FcircleStatistics StatisticalData;
  std::vector<FcircleArticle> ArticleData;

  static constexpr auto Fields() {
    return std::tuple{core::Member("statistical_data", &FcirclePostsResp::StatisticalData),
                      core::Member("article_data", &FcirclePostsResp::ArticleData)};
  }
};

}  // namespace message
