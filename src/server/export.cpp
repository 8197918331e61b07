/*
 * Reads tags, links and optionally groups in one transaction and shapes them into a document with
 * a fixed order, so that equal data gives equal text apart from the export time. ReadExport
 * gathers the rows and MakeExportDocument converts them without touching the stores. Group places
 * are matched to links by index, which is why they are filled in before the links are sorted.
 */
#include "server/export.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/rfc3339.hpp"
#include "dao/init.hpp"
#include "dao/link_groups.hpp"
#include "json/writer.hpp"
#include "server/link_health.hpp"

namespace server {

namespace {

// The key holds references into the tag, so it must not outlive it.
auto tagKey(const message::TagEntry& tag) { return std::tie(tag.Name, tag.CreateTime); }

// Group and position start absent and stay so when groups are not exported; placeLinks fills them
// otherwise.
message::LinkEntry linkEntryOf(const dao::ExportLinkRow& row) {
  const dao::FriendShipLink& link = row.Health.Link;
  message::LinkEntry entry{link.SiteName,           link.SiteLink, link.ImgLink, link.Intro,  link.Status,
                           CheckViewOf(row.Health), std::nullopt,  std::nullopt, std::nullopt};
  // The flag decides, not the text, so a stored empty address is still written as one.
  if (row.HasEmail != 0) entry.Email = row.Email;
  return entry;
}

// Each link's group by name and position; "" for an ungrouped one.
void placeLinks(const GroupRows& rows, const std::vector<dao::ExportLinkRow>& links,
                std::vector<message::LinkEntry>& entries) {
  // Both maps point into rows instead of copying, so rows must stay unchanged while they are in
  // use.
  std::unordered_map<std::int64_t, const std::string*> names;
  for (const dao::LinkGroup& group : rows.groups) names.emplace(group.ID, &group.Name);
  std::unordered_map<std::int64_t, const dao::LinkPlace*> places;
  for (const dao::LinkPlace& place : rows.places) places.emplace(place.LinkID, &place);
  for (std::size_t i = 0; i < links.size(); ++i) {
    // This marks the link as ungrouped, as opposed to an absent group, which means that groups
    // were not exported. The position stays absent.
    entries[i].Group = "";
    const auto place = places.find(links[i].Health.Link.ID);
    if (place == places.end()) continue;
    const auto name = names.find(place->second->GroupID);
    // A place whose group is not among the rows leaves its link ungrouped rather than failing the
    // export.
    if (name == names.end()) continue;
    entries[i].Group = *name->second;
    entries[i].Position = place->second->Position;
  }
}

std::vector<message::GroupEntry> groupEntriesOf(const std::vector<dao::LinkGroup>& groups) {
  std::vector<message::GroupEntry> entries;
  entries.reserve(groups.size());
  for (const dao::LinkGroup& group : groups)
    entries.push_back({group.Name, group.Description, group.Position, group.Shown});
  return entries;
}

// Links by siteLink, then their other fields, then the whole entry's text
// (its check and address), so that the order is fixed whatever order the
// rows came in.
void sortLinks(std::vector<message::LinkEntry>& links) {
  std::vector<std::pair<std::string, message::LinkEntry>> keyed;
  keyed.reserve(links.size());
  // The text is taken from the full entry: std::move is only a cast, and the entry is emptied when
  // the pair is built, after both arguments are evaluated.
  for (message::LinkEntry& link : links) keyed.emplace_back(json::Encode(link), std::move(link));
  // The text comes last and decides only between links equal in the five fields before it. Two
  // links that tie there too are identical in the document, so their order does not show.
  const auto key = [](const std::pair<std::string, message::LinkEntry>& item) {
    const message::LinkEntry& link = item.second;
    return std::tie(link.SiteLink, link.SiteName, link.ImgLink, link.Intro, link.Status, item.first);
  };
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  links.clear();
  for (auto& [text, link] : keyed) links.push_back(std::move(link));
}

core::Awaitable<core::Error> readRows(const ExportOptions& options, std::vector<dao::Tag>& tags,
                                      std::vector<dao::ExportLinkRow>& links, GroupRows& groups) {
  // Commit is reached only when every read has succeeded; an error from it fails the export as
  // well.
  sql::Tx tx;
  if (core::Error error = co_await dao::DB.Begin(tx)) co_return error;
  if (core::Error error = co_await dao::ReadAllTags(tx, false, tags)) co_return error;
  const dao::LinkReadOptions read{options.checks, options.contacts, false};
  if (core::Error error = co_await dao::ReadAllLinks(tx, read, links)) co_return error;
  if (options.groups) {
    if (core::Error error = co_await dao::ReadAllLinkGroups(tx, false, groups.groups)) co_return error;
    if (core::Error error = co_await dao::ReadAllLinkPlaces(tx, false, groups.places)) co_return error;
  }
  co_return co_await tx.Commit();
}

}  // namespace

message::ExportDocument MakeExportDocument(const std::vector<dao::Tag>& tags,
                                           const std::vector<dao::ExportLinkRow>& links, core::Instant now,
                                           const GroupRows* groups) {
  message::ExportDocument document;
  document.Format = message::ExportFormat;
  // The fraction of the second is dropped, so the time is written in whole seconds.
  document.ExportedAt = core::FormatRfc3339Utc(core::Instant{now.unixSeconds, 0});
  for (const dao::Tag& tag : tags) document.Tags.push_back({tag.Name, core::FormatRfc3339Utc(tag.CreateTime)});
  for (const dao::ExportLinkRow& link : links) document.Links.push_back(linkEntryOf(link));
  // A null pointer leaves groups out of the document, while empty rows still give an empty list
  // and mark each link as ungrouped.
  if (groups != nullptr) {
    document.Groups = groupEntriesOf(groups->groups);
    // This needs document.Links in the order of links, so it must come before sortLinks.
    placeLinks(*groups, links, document.Links);
  }
  std::sort(document.Tags.begin(), document.Tags.end(),
            [](const message::TagEntry& a, const message::TagEntry& b) { return tagKey(a) < tagKey(b); });
  sortLinks(document.Links);
  return document;
}

std::string ExportText(const message::ExportDocument& document) {
  std::string text;
  json::Write(text, document);
  text += '\n';
  return text;
}

core::Awaitable<core::Error> ReadExport(const ExportOptions& options, message::ExportDocument& document) {
  std::vector<dao::Tag> tags;
  std::vector<dao::ExportLinkRow> links;
  GroupRows groups;
  if (core::Error error = co_await readRows(options, tags, links, groups)) co_return error;
  // The time is taken after the rows are read. The pointer, not the emptiness of the rows, tells
  // whether groups were asked for.
  document = MakeExportDocument(tags, links, core::Instant::Now(), options.groups ? &groups : nullptr);
  co_return core::Error{};
}

}  // namespace server
