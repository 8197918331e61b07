#pragma once

// The export document: what a blog holds, without database ids, in a fixed
// order, so that two exports of the same data are the same text but for
// their time.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/instant.hpp"
#include "dao/table.hpp"

namespace ctl {

inline constexpr std::int64_t kDocumentFormat = 1;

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

  static constexpr auto Fields() {
    return std::tuple{core::Member("siteName", &LinkEntry::SiteName), core::Member("siteLink", &LinkEntry::SiteLink),
                      core::Member("imgLink", &LinkEntry::ImgLink), core::Member("intro", &LinkEntry::Intro),
                      core::Member("status", &LinkEntry::Status)};
  }
};

struct Document {
  std::int64_t Format = 0;
  std::string ExportedAt;  // RFC 3339 in UTC, to the second
  std::vector<TagEntry> Tags;
  std::vector<LinkEntry> Links;

  static constexpr auto Fields() {
    return std::tuple{core::Member("format", &Document::Format), core::Member("exportedAt", &Document::ExportedAt),
                      core::Member("tags", &Document::Tags), core::Member("links", &Document::Links)};
  }
};

// The document of these rows at `now`: tags by name, then time; links by
// siteLink, then their other fields (byte order).
Document MakeDocument(const std::vector<dao::Tag>& tags, const std::vector<dao::FriendShipLink>& links,
                      core::Instant now);

// The document as one line of JSON, with its line feed.
std::string DocumentText(const Document& document);

}  // namespace ctl
