/*
 * Checks the entries of an import and hands them on as rows, one at a time. DocumentEntries goes
 * over the JSON text twice: Read checks every entry but keeps only counts, groups and refusals,
 * then Replay decodes the text again and passes each row to the sinks. Replay relies on the group
 * index and array numbers Read left behind, so it needs a Read that returned true. RowEntries
 * gives the same counts and replay from rows already in memory, and ReadDocument collects a
 * document into such rows.
 */
#include "ctl/import_entries.hpp"

#include <fmt/format.h>

#include "check/email.hpp"
#include "check/friendship.hpp"
#include "check/link_groups.hpp"
#include "check/tag.hpp"
#include "ctl/import_check.hpp"
#include "ctl/shown_value.hpp"
#include "json/each.hpp"
#include "json/reader.hpp"

namespace ctl {

namespace {

// The export document's members, its lists read one entry at a time.
struct documentStream {
  std::int64_t Format = 0;
  std::string ExportedAt;
  json::Each<message::TagEntry> Tags;
  json::Each<message::GroupEntry> Groups;
  json::Each<message::LinkEntry> Links;

  static constexpr auto Fields() {
    return std::tuple{core::Member("format", &documentStream::Format),
                      core::Member("exportedAt", &documentStream::ExportedAt),
                      core::Member("tags", &documentStream::Tags), core::Member("groups", &documentStream::Groups),
                      core::Member("links", &documentStream::Links)};
  }
};

std::string linkPlace(std::size_t position) { return fmt::format("link {}", position); }

// Gives the link's name and address beside its number, so that the entry can be found in a long
// file.
std::string linkRefusal(std::string_view place, const message::LinkEntry& entry, std::string_view problem) {
  return fmt::format("{} ({}, {}): {}", place, QuotedValue(entry.SiteName), QuotedValue(entry.SiteLink), problem);
}

// A link placed in a group by the entry ("" is out of every group).
bool placesInGroup(const message::LinkEntry& entry) { return entry.Group && !entry.Group->empty(); }

}  // namespace

// Adds a refusal for each problem instead of stopping at the first. The tag is filled even when
// refused, so it may be used only when the result is true.
bool CheckTagEntry(std::size_t position, const message::TagEntry& entry, dao::Tag& tag, Findings& refusals) {
  const auto refuse = [&](std::string_view problem) {
    refusals.push_back(fmt::format("tag {} ({}): {}", position, QuotedValue(entry.Name), problem));
  };
  bool ok = true;
  if (!check::IsTagName(entry.Name)) {
    refuse("name is empty or longer than its column");
    ok = false;
  }
  core::Instant at;
  if (!ParseStoredTime(entry.CreateTime, at)) {
    refuse("create_time is no RFC 3339 date and time of the years 1 to 9999");
    ok = false;
  }
  tag = dao::Tag{0, entry.Name, ToMicroseconds(at)};
  return ok;
}

// Reports every kind of problem it finds, and fills row either way: it is fit for use only when
// the result is true.
bool CheckLinkEntry(std::string_view place, const message::LinkEntry& entry, dao::ExportLinkRow& row,
                    Findings& refusals) {
  // The entry's name is made only for a refusal: most entries have none.
  const auto refuse = [&](std::string_view problem) { refusals.push_back(linkRefusal(place, entry, problem)); };
  message::FriendApplicationReq application;
  application.SiteName = entry.SiteName;
  application.SiteLink = entry.SiteLink;
  application.ImgLink = entry.ImgLink;
  application.Intro = entry.Intro;
  bool ok = true;
  if (const char* problem = check::ApplicationProblem(application)) {
    refuse(std::string("refused as an application would be (") + problem + ")");
    ok = false;
  }
  if (!check::IsFriendStatus(entry.Status)) {
    refuse("status is not 1 (waiting), 2 (shown) or 3 (hidden)");
    ok = false;
  }
  // Callers pass the same row for entry after entry; without this reset a link would inherit the
  // check or email of the one before.
  row = dao::ExportLinkRow{};
  row.Health.Link = dao::FriendShipLink{0, entry.SiteName, entry.SiteLink, entry.ImgLink, entry.Intro, entry.Status};
  if (entry.Check) {
    // Collected apart with an empty prefix, then sent through refuse, so that each line starts
    // with this link's number and names.
    Findings checkRefusals;
    if (!CheckOfView(*entry.Check, row.Health, "", checkRefusals)) ok = false;
    for (const std::string& problem : checkRefusals) refuse(problem);
  }
  // An empty email counts as none and leaves HasEmail at 0.
  if (entry.Email && !entry.Email->empty()) {
    if (!check::IsAcceptableEmail(*entry.Email)) {
      refuse("email is no address an application may give");
      ok = false;
    }
    row.HasEmail = 1;
    row.Email = *entry.Email;
  }
  return ok;
}

// Optional members are checked only when present. The result compares the number of refusals
// before and after, so the list may already hold those of other entries.
bool CheckGroupEntry(std::string_view place, const message::GroupEntry& entry, Findings& refusals) {
  const auto refuse = [&](std::string_view problem) {
    refusals.push_back(fmt::format("{} ({}): {}", place, QuotedValue(entry.Name), problem));
  };
  const std::size_t before = refusals.size();
  if (!check::IsGroupName(entry.Name)) refuse("name is empty or longer than its column");
  if (entry.Description && !check::IsGroupDescription(*entry.Description)) {
    refuse("description is longer than its column");
  }
  if (entry.Position && *entry.Position < 0) refuse("position is negative");
  if (entry.Shown && *entry.Shown != 0 && *entry.Shown != 1) refuse("shown is not 1 (shown) or 0 (hidden)");
  return refusals.size() == before;
}

bool CheckLinkPlace(std::string_view place, const message::LinkEntry& entry, Findings& refusals) {
  const std::size_t before = refusals.size();
  // The empty name is set aside first because it means no group, which leaves length as the only
  // problem to report.
  if (placesInGroup(entry) && !check::IsGroupName(*entry.Group)) {
    refusals.push_back(linkRefusal(place, entry, "group is longer than a group's name"));
  }
  if (entry.Position && *entry.Position < 0) refusals.push_back(linkRefusal(place, entry, "position is negative"));
  return refusals.size() == before;
}

EntryCounts RowEntries::Counts() const {
  EntryCounts counts{rows_.tags.size(), rows_.links.size()};
  for (const dao::ExportLinkRow& row : rows_.links) {
    counts.checks = counts.checks || row.Health.Checked != 0;
    counts.contacts = counts.contacts || row.HasEmail != 0;
  }
  // A link that keeps its place does not count, so places stays false when no entry puts a link
  // anywhere.
  for (const EntryPlace& place : rows_.places) counts.places = counts.places || place.kind != EntryPlace::Kind::kKeep;
  return counts;
}

void RowEntries::Replay(const TagSink& onTag, const LinkSink& onLink) const {
  for (const dao::Tag& tag : rows_.tags) onTag(tag);
  const EntryPlace keep;
  for (std::size_t i = 0; i < rows_.links.size(); ++i) {
    // places may be shorter than links, or empty; a link beyond its end gets the default place.
    onLink(rows_.links[i], i < rows_.places.size() ? rows_.places[i] : keep);
  }
}

// The lookup is not tested because Read has put every group name of the last links array into the
// index. Call it only for entries of that array. A position given with an empty group is dropped.
EntryPlace DocumentEntries::placeOf(const message::LinkEntry& entry) const {
  if (!withGroups_ || !entry.Group) return {};
  if (entry.Group->empty()) return {EntryPlace::Kind::kUngrouped, 0, std::nullopt};
  return {EntryPlace::Kind::kGroup, groupIndex_.find(*entry.Group)->second, entry.Position};
}

bool DocumentEntries::Read(std::string_view text, Findings& refusals, bool groups) {
  text_ = text;
  counts_ = EntryCounts{};
  withGroups_ = groups;
  groups_.clear();
  groupIndex_.clear();
  // Kept apart so that they read in a fixed order, whatever the members' order.
  Findings tagRefusals;
  Findings groupRefusals;
  Findings linkRefusals;
  // The groups named only by links, in the order they are first met.
  std::vector<std::string> linkGroups;
  std::map<std::string, std::size_t, std::less<>> linkGroupIndex;
  dao::Tag tag;
  dao::ExportLinkRow row;
  documentStream document;
  // A member that occurs twice starts its list again and only the last array counts, so what the
  // earlier one left is cleared. The number of arrays tells Replay which one was checked.
  document.Tags.restart = [&] {
    ++tagArrays_;
    counts_.tags = 0;
    tagRefusals.clear();
  };
  document.Tags.take = [&](message::TagEntry&& entry) { CheckTagEntry(++counts_.tags, entry, tag, tagRefusals); };
  document.Groups.restart = [&] {
    groups_.clear();
    groupIndex_.clear();
    counts_.skippedGroups = 0;
    groupRefusals.clear();
  };
  document.Groups.take = [&](message::GroupEntry&& entry) {
    // Without groups in the settings the entries are only counted, so a bad group refuses nothing.
    if (!groups) {
      ++counts_.skippedGroups;
      return;
    }
    const std::string place = fmt::format("group {}", groups_.size() + 1);
    CheckGroupEntry(place, entry, groupRefusals);
    // A repeated name is still pushed below, which keeps indexes in step with the document's
    // numbering. For names A, B, A the third emplace fails with index 0, and the refusal for group
    // 3 names group 1.
    const auto [at, added] = groupIndex_.emplace(entry.Name, groups_.size());
    if (!added)
      groupRefusals.push_back(
          fmt::format("{} ({}): the name of group {} too", place, QuotedValue(entry.Name), at->second + 1));
    groups_.push_back(std::move(entry));
  };
  document.Links.restart = [&] {
    ++linkArrays_;
    counts_.links = 0;
    counts_.checks = counts_.contacts = counts_.places = false;
    counts_.skippedPlaces = 0;
    linkGroups.clear();
    linkGroupIndex.clear();
    linkRefusals.clear();
  };
  document.Links.take = [&](message::LinkEntry&& entry) {
    const std::string place = linkPlace(++counts_.links);
    CheckLinkEntry(place, entry, row, linkRefusals);
    counts_.checks = counts_.checks || row.Health.Checked != 0;
    counts_.contacts = counts_.contacts || row.HasEmail != 0;
    if (!groups) {
      if (placesInGroup(entry)) ++counts_.skippedPlaces;
      return;
    }
    CheckLinkPlace(place, entry, linkRefusals);
    // An empty group counts too, since it takes the link out of its group; a position alone does
    // not.
    counts_.places = counts_.places || entry.Group.has_value();
    if (placesInGroup(entry) && linkGroupIndex.emplace(*entry.Group, linkGroups.size()).second) {
      linkGroups.push_back(*entry.Group);
    }
  };
  // Entry refusals gathered before a decoding error are dropped, and only the error is reported.
  if (core::Error error = json::Decode(text, document)) {
    refusals.push_back("the file is no JSON export document: " + error.Message());
    return false;
  }
  // Done after decoding because links may stand before groups in the text. With A and B listed and
  // a link naming C, C is appended at index 2 with no description, position or shown value.
  for (std::string& name : linkGroups) {
    if (groupIndex_.emplace(name, groups_.size()).second) groups_.push_back({std::move(name), {}, {}, {}});
  }
  const std::size_t before = refusals.size();
  if (document.Format != message::ExportFormat) {
    refusals.push_back(
        fmt::format("format is not {}: the file is no export document of this version", message::ExportFormat));
  }
  refusals.insert(refusals.end(), tagRefusals.begin(), tagRefusals.end());
  refusals.insert(refusals.end(), groupRefusals.begin(), groupRefusals.end());
  refusals.insert(refusals.end(), linkRefusals.begin(), linkRefusals.end());
  return refusals.size() == before;
}

// Tags and links reach the sinks in the order of the text. Both sinks get a reference to a row
// that the next entry overwrites, so they must copy what they keep.
void DocumentEntries::Replay(const TagSink& onTag, const LinkSink& onLink) const {
  Findings ignored;  // every value was checked when the text was read
  int tagArrays = 0;
  int linkArrays = 0;
  dao::Tag tag;
  dao::ExportLinkRow row;
  documentStream document;
  document.Tags.restart = [&] { ++tagArrays; };
  document.Groups.take = [](message::GroupEntry&&) {};  // read once, by Read
  document.Tags.take = [&](message::TagEntry&& entry) {
    // With two tags arrays Read has counted 2, so entries met while the count here is 1 are
    // skipped.
    if (tagArrays != tagArrays_) return;
    CheckTagEntry(0, entry, tag, ignored);
    onTag(tag);
  };
  document.Links.restart = [&] { ++linkArrays; };
  document.Links.take = [&](message::LinkEntry&& entry) {
    if (linkArrays != linkArrays_) return;
    // Run again for the row it fills; the empty place would show only in a refusal.
    CheckLinkEntry("", entry, row, ignored);
    onLink(row, placeOf(entry));
  };
  json::Decode(text_, document);
}

bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals) {
  DocumentEntries entries;
  if (!entries.Read(text, refusals)) return false;
  // Cleared only after a successful Read, so refused text leaves the caller's rows as they were.
  rows = ImportRows{};
  rows.groups = entries.Groups();
  entries.Replay([&](const dao::Tag& tag) { rows.tags.push_back(tag); },
                 [&](const dao::ExportLinkRow& link, const EntryPlace& place) {
                   rows.links.push_back(link);
                   // Pushed together with its link, so that the same index finds both.
                   rows.places.push_back(place);
                 });
  return true;
}

}  // namespace ctl
