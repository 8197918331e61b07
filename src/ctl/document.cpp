/*
 * Builds the export document from database rows and writes it as text. MakeDocument copies the
 * rows without their ids and sorts the copies, so the order in which the database returned them
 * does not matter; DocumentText then serializes the result.
 */
#include "ctl/document.hpp"

#include <algorithm>

#include "core/rfc3339.hpp"
#include "json/writer.hpp"

namespace ctl {

namespace {

// The key covers both fields, so entries that compare equal are identical and an unstable sort
// cannot change the text.
auto tagKey(const TagEntry& tag) { return std::tie(tag.Name, tag.CreateTime); }

auto linkKey(const LinkEntry& link) {
  return std::tie(link.SiteLink, link.SiteName, link.ImgLink, link.Intro, link.Status);
}

}  // namespace

Document MakeDocument(const std::vector<dao::Tag>& tags, const std::vector<dao::FriendShipLink>& links,
                      core::Instant now) {
  Document document;
  document.Format = kDocumentFormat;
  // Drops the fraction: 12:00:05.9 is exported as 12:00:05.
  document.ExportedAt = core::FormatRfc3339Utc(core::Instant{now.unixSeconds, 0});
  for (const dao::Tag& tag : tags) document.Tags.push_back({tag.Name, core::FormatRfc3339Utc(tag.CreateTime)});
  for (const dao::FriendShipLink& link : links) {
    document.Links.push_back({link.SiteName, link.SiteLink, link.ImgLink, link.Intro, link.Status});
  }
  std::sort(document.Tags.begin(), document.Tags.end(),
            [](const TagEntry& a, const TagEntry& b) { return tagKey(a) < tagKey(b); });
  std::sort(document.Links.begin(), document.Links.end(),
            [](const LinkEntry& a, const LinkEntry& b) { return linkKey(a) < linkKey(b); });
  return document;
}

std::string DocumentText(const Document& document) {
  std::string text;
  json::Write(text, document);
  text += '\n';
  return text;
}

}  // namespace ctl
