/*
 * Describes the rows that the link group queries read and write. In each `Fields()` entry the last
 * name is the SQL column and the first is the field's outward name, and the two can differ, as
 * with `groupId` and `group_id`. The two types that mirror a table also carry its name, which the
 * inserts in link_groups.cpp use.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/fields.hpp"

namespace dao {

// One row of `link_groups`.
struct LinkGroup {
  // 0 marks a group that is not stored yet; SaveLinkGroup chooses between insert and update by it.
  std::int64_t ID = 0;
  std::string Name;
  std::string Description;
  // Counted from 0 among all groups; ties are ordered by id when read.
  std::int64_t Position = 0;
  // An integer used as a flag; a new group is shown unless the caller sets 0.
  std::int64_t Shown = 1;

  static constexpr std::string_view TableName() { return "link_groups"; }
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &LinkGroup::ID, "id"), core::Column("name", &LinkGroup::Name, "name"),
                      core::Column("description", &LinkGroup::Description, "description"),
                      core::Column("position", &LinkGroup::Position, "position"),
                      core::Column("shown", &LinkGroup::Shown, "shown")};
  }
};

// One row of `link_places`: a grouped link's group and position there.
struct LinkPlace {
  std::int64_t LinkID = 0;
  std::int64_t GroupID = 0;
  // Counted from 0 within the group, so links of different groups can have the same position.
  std::int64_t Position = 0;

  static constexpr std::string_view TableName() { return "link_places"; }
  static constexpr auto Fields() {
    return std::tuple{core::Column("linkId", &LinkPlace::LinkID, "link_id"),
                      core::Column("groupId", &LinkPlace::GroupID, "group_id"),
                      core::Column("position", &LinkPlace::Position, "position")};
  }
};

// A shown link with its place: its group (0: ungrouped) and its position there.
struct PlacedLink {
  std::int64_t ID = 0;
  std::string SiteName;
  std::string SiteLink;
  std::string ImgLink;
  std::string Intro;
  std::int64_t GroupID = 0;
  std::int64_t Position = 0;

  // The names here are those a query has to answer, by column or alias, to fill this row.
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &PlacedLink::ID, "id"),
                      core::Column("siteName", &PlacedLink::SiteName, "siteName"),
                      core::Column("link", &PlacedLink::SiteLink, "siteLink"),
                      core::Column("imgLink", &PlacedLink::ImgLink, "imgLink"),
                      core::Column("intro", &PlacedLink::Intro, "intro"),
                      core::Column("groupId", &PlacedLink::GroupID, "group_id"),
                      core::Column("position", &PlacedLink::Position, "position")};
  }
};

}  // namespace dao
