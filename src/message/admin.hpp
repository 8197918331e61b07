#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "dao/table.hpp"
#include "message/friendship.hpp"
#include "message/header.hpp"
#include "message/tag.hpp"

namespace message {

// The administrator's listing: a status (0 = every status), a page from 1
// and a page size; a member that is absent or 0 takes its default.
struct AdminFriendListReq : JSONRequest<AdminFriendListReq> {
  std::int64_t Status = 0;
  std::int64_t Page = 0;
  std::int64_t Size = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Member("status", &AdminFriendListReq::Status),
                      core::Member("page", &AdminFriendListReq::Page), core::Member("size", &AdminFriendListReq::Size)};
  }
};

inline constexpr std::int64_t AdminListDefaultPage = 1;
inline constexpr std::int64_t AdminListDefaultSize = 20;
inline constexpr std::int64_t AdminListMaxSize = 100;

// How many links have each status; `other` counts any status no route writes.
struct FriendLinkCounts {
  std::int64_t Applied = 0;
  std::int64_t Shown = 0;
  std::int64_t Hidden = 0;
  std::int64_t Other = 0;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("applied", &FriendLinkCounts::Applied), core::Member("shown", &FriendLinkCounts::Shown),
        core::Member("hidden", &FriendLinkCounts::Hidden), core::Member("other", &FriendLinkCounts::Other)};
  }
};

struct AdminFriendListResp {
  BaseRespHeader Header;
  std::int64_t Total = 0;
  FriendLinkCounts Counts;
  std::vector<dao::FriendShipLink> FriendShipList;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminFriendListResp::Header),
                      core::Member("total", &AdminFriendListResp::Total),
                      core::Member("counts", &AdminFriendListResp::Counts),
                      core::Member("friendShipList", &AdminFriendListResp::FriendShipList)};
  }
};

// An edit of a link's four fields; the fields are an application's, so the
// application's check applies to them.
struct AdminFriendUpdateReq : JSONRequest<AdminFriendUpdateReq> {
  std::int64_t ID = 0;
  FriendApplicationReq Link;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &AdminFriendUpdateReq::ID), core::Embedded(&AdminFriendUpdateReq::Link)};
  }
};

struct AdminTagDeleteReq : JSONRequest<AdminTagDeleteReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &AdminTagDeleteReq::ID)}; }
};

// A new name for a tag; the name is an add's, so the add's check applies.
struct AdminTagRenameReq : JSONRequest<AdminTagRenameReq> {
  std::int64_t ID = 0;
  TagAddReq Tag;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &AdminTagRenameReq::ID), core::Embedded(&AdminTagRenameReq::Tag)};
  }
};

struct AdminWriteResp {
  BaseRespHeader Header;
  static constexpr auto Fields() { return std::tuple{core::Member("header", &AdminWriteResp::Header)}; }
};

}  // namespace message
