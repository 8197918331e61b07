/*
 * Shapes the messages for listing and adding tags. TagInfo joins a stored tag with its article
 * count: it takes its table name and tag members from dao::Tag, and the list reply carries a
 * vector of it.
 */
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "dao/table.hpp"
#include "message/header.hpp"

namespace message {

struct TagListReq : JSONRequest<TagListReq> {
  // An empty tuple: the request has nothing to read but still offers Fields() like the other
  // messages.
  static constexpr auto Fields() { return std::tuple{}; }
};

struct TagAddReq : JSONRequest<TagAddReq> {
  std::string TagName;
  static constexpr auto Fields() { return std::tuple{core::Member("name", &TagAddReq::TagName)}; }
};

// A tag with its members in place, then the article count.
struct TagInfo {
  dao::Tag Tag;
  std::int64_t ArticleTotal = 0;

  // Forwarded, so the table's name is kept in dao::Tag alone.
  static constexpr std::string_view TableName() { return dao::Tag::TableName(); }
  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&TagInfo::Tag), core::Member("article_total", &TagInfo::ArticleTotal)};
  }
};

struct TagListResp {
  BaseRespHeader Header;
  std::int64_t Total = 0;
  std::vector<TagInfo> Tags;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &TagListResp::Header), core::Member("total", &TagListResp::Total),
                      core::Member("tags", &TagListResp::Tags)};
  }
};

struct TagAddResp {
  BaseRespHeader Header;
  static constexpr auto Fields() { return std::tuple{core::Member("header", &TagAddResp::Header)}; }
};

}  // namespace message
