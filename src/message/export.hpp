#pragma once

// The export document: what a blog holds, without database ids, in a fixed
// order, so that two exports of the same data are the same text but for
// their time.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "message/header.hpp"
#include "message/link_health.hpp"

namespace message {

inline constexpr std::int64_t ExportFormat = 1;

struct TagEntry {
  std::string Name;
  std::string CreateTime;  // RFC 3339 in UTC

  static constexpr auto Fields() {
    return std::tuple{core::Member("name", &TagEntry::Name), core::Member("create_time", &TagEntry::CreateTime)};
  }
};

struct LinkEntry {
  std::string SiteName;
  std::string SiteLink;
  std::string ImgLink;
  std::string Intro;
  std::int64_t Status = 0;
  // The link's last check, as the health route writes it; left out when the
  // link checker is off or never checked the link.
  std::optional<LinkCheckView> Check;
  // The applicant's address; left out unless the contacts were asked for and
  // the link has one.
  std::optional<std::string> Email;
  // The link's group by name ("": ungrouped, with no position) and its
  // position there; left out when the document carries no groups.
  std::optional<std::string> Group;
  std::optional<std::int64_t> Position;

  static constexpr auto Fields() {
    return std::tuple{core::Member("siteName", &LinkEntry::SiteName),
                      core::Member("siteLink", &LinkEntry::SiteLink),
                      core::Member("imgLink", &LinkEntry::ImgLink),
                      core::Member("intro", &LinkEntry::Intro),
                      core::Member("status", &LinkEntry::Status),
                      core::OptionalMember("check", &LinkEntry::Check),
                      core::OptionalMember("email", &LinkEntry::Email),
                      core::OptionalMember("group", &LinkEntry::Group),
                      core::OptionalMember("position", &LinkEntry::Position)};
  }
};

// A group of links, named by name (the document has no ids). The export
// writes every member; an imported entry without one of the last three
// keeps the stored group's value (a new group: "", last, shown).
struct GroupEntry {
  std::string Name;
  std::optional<std::string> Description;
  std::optional<std::int64_t> Position;  // from 0, dense
  std::optional<std::int64_t> Shown;     // 1 or 0

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("name", &GroupEntry::Name), core::OptionalMember("description", &GroupEntry::Description),
        core::OptionalMember("position", &GroupEntry::Position), core::OptionalMember("shown", &GroupEntry::Shown)};
  }
};

// The operator's route's body: `{"withContacts":true}` adds the applicants'
// addresses.
struct ExportReq : JSONRequest<ExportReq> {
  bool WithContacts = false;

  static constexpr auto Fields() { return std::tuple{core::Member("withContacts", &ExportReq::WithContacts)}; }
};

struct ExportDocument {
  std::int64_t Format = 0;
  std::string ExportedAt;  // RFC 3339 in UTC, to the second
  std::vector<TagEntry> Tags;
  // In their order; left out where the blog has no groups (no [public]).
  // Before the links, so that a reader meets a link's group first.
  std::optional<std::vector<GroupEntry>> Groups;
  std::vector<LinkEntry> Links;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("format", &ExportDocument::Format), core::Member("exportedAt", &ExportDocument::ExportedAt),
        core::Member("tags", &ExportDocument::Tags), core::OptionalMember("groups", &ExportDocument::Groups),
        core::Member("links", &ExportDocument::Links)};
  }
};

}  // namespace message
