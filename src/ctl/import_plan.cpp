#include "ctl/import_plan.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "check/friendship.hpp"
#include "check/tag.hpp"
#include "core/log_value.hpp"
#include "core/rfc3339.hpp"
#include "json/reader.hpp"
#include "server/site_link.hpp"

namespace ctl {

namespace {

// What the column holds.
constexpr core::Instant kFirstTime{};
constexpr core::Instant kLastTime{253402300799, 999999999};  // 9999-12-31T23:59:59.999999999Z

// The column keeps microseconds.
core::Instant toMicroseconds(core::Instant at) { return {at.unixSeconds, at.nanos / 1000 * 1000}; }

bool checkTag(std::size_t i, const message::TagEntry& entry, dao::Tag& tag, Findings& refusals) {
  const std::string where = fmt::format("tags[{}]: ", i);
  bool ok = true;
  if (!check::IsTagName(entry.Name)) {
    refusals.push_back(where + "name is empty or longer than its column");
    ok = false;
  }
  core::Instant at;
  if (!core::ParseRfc3339(entry.CreateTime, at) || at < kFirstTime || at > kLastTime) {
    refusals.push_back(where + "create_time is no RFC 3339 date and time of the years 1 to 9999");
    ok = false;
  }
  tag = dao::Tag{0, entry.Name, toMicroseconds(at)};
  return ok;
}

bool checkLink(std::size_t i, const message::LinkEntry& entry, dao::FriendShipLink& link, Findings& refusals) {
  const std::string where = fmt::format("links[{}]: ", i);
  message::FriendApplicationReq application;
  application.SiteName = entry.SiteName;
  application.SiteLink = entry.SiteLink;
  application.ImgLink = entry.ImgLink;
  application.Intro = entry.Intro;
  bool ok = true;
  if (const char* problem = check::ApplicationProblem(application)) {
    refusals.push_back(where + "refused as an application would be (" + problem + ")");
    ok = false;
  }
  if (!check::IsFriendStatus(entry.Status)) {
    refusals.push_back(where + "status is not 1 (waiting), 2 (shown) or 3 (hidden)");
    ok = false;
  }
  link = dao::FriendShipLink{0, entry.SiteName, entry.SiteLink, entry.ImgLink, entry.Intro, entry.Status};
  return ok;
}

// Pairs each wanted row with a stored one of the same key: equal ones first,
// then the rest in order. `onPair(wanted, stored)` gets null for no match.
template <class Row, class KeyOf, class OnPair>
void matchOneToOne(const std::vector<Row>& wanted, const std::vector<Row>& stored, KeyOf keyOf, OnPair onPair) {
  std::map<std::string, std::vector<const Row*>> free;
  for (const Row& row : stored) free[keyOf(row)].push_back(&row);
  std::vector<const Row*> unmatched;
  const auto same = [](const Row& a, const Row& b) {
    Row left = a;
    left.ID = b.ID;
    return left == b;
  };
  for (const Row& row : wanted) {
    std::vector<const Row*>& candidates = free[keyOf(row)];
    const auto equal = std::find_if(candidates.begin(), candidates.end(), [&](const Row* s) { return same(row, *s); });
    if (equal == candidates.end()) {
      unmatched.push_back(&row);
      continue;
    }
    onPair(row, *equal);
    candidates.erase(equal);
  }
  for (const Row* row : unmatched) {
    std::vector<const Row*>& candidates = free[keyOf(*row)];
    const Row* partner = candidates.empty() ? nullptr : candidates.front();
    if (partner) candidates.erase(candidates.begin());
    onPair(*row, partner);
  }
}

std::string changedFields(const dao::FriendShipLink& from, const dao::FriendShipLink& to) {
  std::vector<std::string_view> fields;
  if (from.SiteName != to.SiteName) fields.push_back("siteName");
  if (from.SiteLink != to.SiteLink) fields.push_back("siteLink");
  if (from.ImgLink != to.ImgLink) fields.push_back("imgLink");
  if (from.Intro != to.Intro) fields.push_back("intro");
  if (from.Status != to.Status) fields.push_back("status");
  return fmt::format("{}", fmt::join(fields, ", "));
}

}  // namespace

bool CheckEntries(const message::ExportDocument& document, ImportRows& rows, Findings& refusals) {
  const std::size_t before = refusals.size();
  if (document.Format != message::ExportFormat) {
    refusals.push_back(
        fmt::format("format is not {}: the file is no export document of this version", message::ExportFormat));
  }
  rows.tags.resize(document.Tags.size());
  for (std::size_t i = 0; i < document.Tags.size(); ++i) checkTag(i, document.Tags[i], rows.tags[i], refusals);
  rows.links.resize(document.Links.size());
  for (std::size_t i = 0; i < document.Links.size(); ++i) checkLink(i, document.Links[i], rows.links[i], refusals);
  return refusals.size() == before;
}

bool ReadDocument(std::string_view text, ImportRows& rows, Findings& refusals) {
  message::ExportDocument document;
  if (core::Error error = json::Decode(text, document)) {
    refusals.push_back("the file is no JSON export document: " + error.Message());
    return false;
  }
  return CheckEntries(document, rows, refusals);
}

ImportPlan MakePlan(const ImportRows& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::FriendShipLink>& storedLinks) {
  ImportPlan plan;
  matchOneToOne(
      wanted.tags, storedTags, [](const dao::Tag& tag) { return tag.Name; },
      [&](const dao::Tag& row, const dao::Tag* stored) {
        const std::string when = core::FormatRfc3339Utc(row.CreateTime);
        if (!stored) {
          plan.addTags.push_back(row);
          plan.lines.push_back("add tag " + core::LogValue(row.Name) + " created " + when);
        } else if (stored->CreateTime != row.CreateTime) {
          plan.retimeTags.push_back(dao::Tag{stored->ID, row.Name, row.CreateTime});
          plan.lines.push_back("set tag " + core::LogValue(row.Name) + "'s create_time to " + when);
        } else {
          ++plan.unchanged;
        }
      });
  matchOneToOne(
      wanted.links, storedLinks,
      [](const dao::FriendShipLink& link) { return server::NormaliseSiteLink(link.SiteLink); },
      [&](const dao::FriendShipLink& row, const dao::FriendShipLink* stored) {
        if (!stored) {
          plan.addLinks.push_back(row);
          plan.lines.push_back(fmt::format("add link {} (status {})", core::LogValue(row.SiteLink), row.Status));
          return;
        }
        const std::string fields = changedFields(*stored, row);
        if (fields.empty()) {
          ++plan.unchanged;
          return;
        }
        dao::FriendShipLink update = row;
        update.ID = stored->ID;
        plan.updateLinks.push_back(update);
        plan.lines.push_back("update link " + core::LogValue(row.SiteLink) + ": " + fields);
      });
  return plan;
}

}  // namespace ctl
