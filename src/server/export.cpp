#include "server/export.hpp"

#include <algorithm>

#include "core/rfc3339.hpp"
#include "dao/export.hpp"
#include "json/writer.hpp"

namespace server {

namespace {

auto tagKey(const message::TagEntry& tag) { return std::tie(tag.Name, tag.CreateTime); }

auto linkKey(const message::LinkEntry& link) {
  return std::tie(link.SiteLink, link.SiteName, link.ImgLink, link.Intro, link.Status);
}

}  // namespace

message::ExportDocument MakeExportDocument(const std::vector<dao::Tag>& tags,
                                           const std::vector<dao::FriendShipLink>& links, core::Instant now) {
  message::ExportDocument document;
  document.Format = message::ExportFormat;
  document.ExportedAt = core::FormatRfc3339Utc(core::Instant{now.unixSeconds, 0});
  for (const dao::Tag& tag : tags) document.Tags.push_back({tag.Name, core::FormatRfc3339Utc(tag.CreateTime)});
  for (const dao::FriendShipLink& link : links) {
    document.Links.push_back({link.SiteName, link.SiteLink, link.ImgLink, link.Intro, link.Status});
  }
  std::sort(document.Tags.begin(), document.Tags.end(),
            [](const message::TagEntry& a, const message::TagEntry& b) { return tagKey(a) < tagKey(b); });
  std::sort(document.Links.begin(), document.Links.end(),
            [](const message::LinkEntry& a, const message::LinkEntry& b) { return linkKey(a) < linkKey(b); });
  return document;
}

std::string ExportText(const message::ExportDocument& document) {
  std::string text;
  json::Write(text, document);
  text += '\n';
  return text;
}

sql::Awaitable<core::Error> ReadExport(message::ExportDocument& document) {
  std::vector<dao::Tag> tags;
  std::vector<dao::FriendShipLink> links;
  if (core::Error error = co_await dao::AllTags(tags)) co_return error;
  if (core::Error error = co_await dao::AllFriendLinks(links)) co_return error;
  document = MakeExportDocument(tags, links, core::Instant::Now());
  co_return core::Error{};
}

}  // namespace server
