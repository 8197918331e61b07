#pragma once

// The operator's routes for the groups of links on the blog's pages.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dao/link_group_rows.hpp"
#include "message/header.hpp"

namespace message {

struct LinkGroupListReq : JSONRequest<LinkGroupListReq> {
  static constexpr auto Fields() { return std::tuple{}; }
};

// A group with the ids of its links in their order.
struct LinkGroupEntry {
  dao::LinkGroup Group;
  std::vector<std::int64_t> Links;

  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&LinkGroupEntry::Group), core::Member("links", &LinkGroupEntry::Links)};
  }
};

struct LinkGroupListResp {
  BaseRespHeader Header;
  std::vector<LinkGroupEntry> Groups;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &LinkGroupListResp::Header),
                      core::Member("groups", &LinkGroupListResp::Groups)};
  }
};

// Creates a group (id absent or 0; it comes last) or sets a stored one's
// fields; an absent description is empty, an absent shown is 1.
struct LinkGroupSaveReq : JSONRequest<LinkGroupSaveReq> {
  std::int64_t ID = 0;
  std::string Name;
  std::string Description;
  std::optional<std::int64_t> Shown;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &LinkGroupSaveReq::ID), core::Member("name", &LinkGroupSaveReq::Name),
                      core::Member("description", &LinkGroupSaveReq::Description),
                      core::Member("shown", &LinkGroupSaveReq::Shown)};
  }
};

struct LinkGroupSaveResp {
  BaseRespHeader Header;
  std::int64_t ID = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &LinkGroupSaveResp::Header), core::Member("id", &LinkGroupSaveResp::ID)};
  }
};

struct LinkGroupDeleteReq : JSONRequest<LinkGroupDeleteReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &LinkGroupDeleteReq::ID)}; }
};

// Every group's id in the new order.
struct LinkGroupOrderReq : JSONRequest<LinkGroupOrderReq> {
  std::vector<std::int64_t> IDs;

  static constexpr auto Fields() { return std::tuple{core::Member("ids", &LinkGroupOrderReq::IDs)}; }
};

// A link put into a group (0: ungrouped) at a position from 0.
struct LinkPlaceReq : JSONRequest<LinkPlaceReq> {
  std::int64_t LinkID = 0;
  std::int64_t GroupID = 0;
  std::int64_t Position = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Member("linkId", &LinkPlaceReq::LinkID), core::Member("groupId", &LinkPlaceReq::GroupID),
                      core::Member("position", &LinkPlaceReq::Position)};
  }
};

// Every link id of one group in the new order.
struct GroupLinkOrderReq : JSONRequest<GroupLinkOrderReq> {
  std::int64_t GroupID = 0;
  std::vector<std::int64_t> IDs;

  static constexpr auto Fields() {
    return std::tuple{core::Member("groupId", &GroupLinkOrderReq::GroupID),
                      core::Member("ids", &GroupLinkOrderReq::IDs)};
  }
};

}  // namespace message
