/*
 * Row types for two tables, each pairing its table name with a compile-time list that ties members
 * to columns. The database layer takes them as they are, as AddTag's insert and the tag query do,
 * so a changed column needs its entry in Fields() changed too.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/fields.hpp"
#include "core/instant.hpp"

namespace dao {

// A link to another site: one row of `friendship`.
struct FriendShipLink {
  std::int64_t ID = 0;
  std::string SiteName;
  std::string SiteLink;
  std::string ImgLink;
  std::string Intro;
  // StatusEvent reports 2 as link.shown and 3 as link.hidden; other values have no event.
  std::int64_t Status = 0;

  static constexpr std::string_view TableName() { return "friendship"; }
  // The two names of an entry can differ: SiteLink is "link" in the first place and "siteLink",
  // the column WriteEvent also selects, in the last.
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &FriendShipLink::ID, "id"),
                      core::Column("siteName", &FriendShipLink::SiteName, "siteName"),
                      core::Column("link", &FriendShipLink::SiteLink, "siteLink"),
                      core::Column("imgLink", &FriendShipLink::ImgLink, "imgLink"),
                      core::Column("intro", &FriendShipLink::Intro, "intro"),
                      core::Column("status", &FriendShipLink::Status, "status")};
  }
  friend bool operator==(const FriendShipLink&, const FriendShipLink&) = default;
};

// One row of `tags`.
struct Tag {
  std::int64_t ID = 0;
  std::string Name;
  core::Instant CreateTime;

  static constexpr std::string_view TableName() { return "tags"; }
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Tag::ID, "id"), core::Column("name", &Tag::Name, "name"),
                      core::Column("create_time", &Tag::CreateTime, "create_time")};
  }
  // Compares the creation time as well, so equal names alone do not make two tags equal.
  friend bool operator==(const Tag&, const Tag&) = default;
};

}  // namespace dao
