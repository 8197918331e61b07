/*
 * Turns the text of an export document into a list of database changes, without writing any of
 * them. ReadDocument decodes the text and hands it to CheckEntries, which fills ImportRows;
 * StoredLinksFor then says which extras of the stored links are needed, and MakePlan compares both
 * sides. Tags and links go through the same matcher, whose callback fills the plan's lists and its
 * lines. The rows are fit for MakePlan only after a true result, since a refused entry still
 * leaves a row behind.
 */
#include "ctl/import_plan.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "check/email.hpp"
#include "check/friendship.hpp"
#include "check/tag.hpp"
#include "core/log_value.hpp"
#include "core/rfc3339.hpp"
#include "ctl/import_check.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "server/link_health.hpp"
#include "server/site_link.hpp"

namespace ctl {

namespace {

bool checkTag(std::size_t i, const message::TagEntry& entry, dao::Tag& tag, Findings& refusals) {
  const std::string where = fmt::format("tags[{}]: ", i);
  bool ok = true;
  if (!check::IsTagName(entry.Name)) {
    refusals.push_back(where + "name is empty or longer than its column");
    ok = false;
  }
  core::Instant at;
  if (!ParseStoredTime(entry.CreateTime, at)) {
    refusals.push_back(where + "create_time is no RFC 3339 date and time of the years 1 to 9999");
    ok = false;
  }
  // Set even when a check above failed, so only the result tells a usable row from a refused one.
  tag = dao::Tag{0, entry.Name, ToMicroseconds(at)};
  return ok;
}

bool checkLink(std::size_t i, const message::LinkEntry& entry, dao::ExportLinkRow& row, Findings& refusals) {
  const std::string where = fmt::format("links[{}]: ", i);
  // The text fields are put into an application so that check::ApplicationProblem stays the one
  // place that holds the rules for them.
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
  row = dao::ExportLinkRow{};
  row.Health.Link = dao::FriendShipLink{0, entry.SiteName, entry.SiteLink, entry.ImgLink, entry.Intro, entry.Status};
  if (entry.Check && !CheckOfView(*entry.Check, row.Health, where, refusals)) ok = false;
  // An absent and an empty email mean the same: no address is given. An import can therefore add
  // or replace a contact address but not clear one.
  if (entry.Email && !entry.Email->empty()) {
    if (!check::IsAcceptableEmail(*entry.Email)) {
      refusals.push_back(where + "email is no address an application may give");
      ok = false;
    }
    row.HasEmail = 1;
    row.Email = *entry.Email;
  }
  return ok;
}

// Pairs each wanted row with a stored one of the same key: ones that need no
// change first, then the rest in order. `onPair(wanted, stored)` gets null
// for no match.
template <class Row, class KeyOf, class Same, class OnPair>
void matchOneToOne(const std::vector<Row>& wanted, const std::vector<Row>& stored, KeyOf keyOf, Same same,
                   OnPair onPair) {
  // Two passes keep the changes few when a key occurs more than once. Say tag "a" is stored with
  // times 5 and 7, and the document wants 7, then 9. The first pass pairs 7 with the stored 7, and
  // the second gives the stored 5 to 9: one change. Pairing simply in order would change both
  // rows.
  std::map<std::string, std::vector<const Row*>> free;
  // The lists point into `stored`, which must stay unchanged during the call, and keep its order,
  // which decides the partner in the second pass.
  for (const Row& row : stored) free[keyOf(row)].push_back(&row);
  std::vector<const Row*> unmatched;
  for (const Row& row : wanted) {
    std::vector<const Row*>& candidates = free[keyOf(row)];
    const auto equal = std::find_if(candidates.begin(), candidates.end(), [&](const Row* s) { return same(row, *s); });
    if (equal == candidates.end()) {
      unmatched.push_back(&row);
      continue;
    }
    onPair(row, *equal);
    // Taking the row out keeps the pairing one to one: a repeated entry must find another stored
    // row or be added. It is erased after onPair because `equal` is no longer valid then.
    candidates.erase(equal);
  }
  for (const Row* row : unmatched) {
    std::vector<const Row*>& candidates = free[keyOf(*row)];
    const Row* partner = candidates.empty() ? nullptr : candidates.front();
    if (partner) candidates.erase(candidates.begin());
    onPair(*row, partner);
  }
}

bool sameCheck(const dao::LinkHealthRow& a, const dao::LinkHealthRow& b) {
  // Compares what an export would show of the two checks, so a difference that the view leaves out
  // does not count as a change.
  return json::Encode(server::CheckViewOf(a)) == json::Encode(server::CheckViewOf(b));
}

// The fields of `stored` that the document's `wanted` changes: a check or
// an address only when the document carries one.
std::vector<std::string_view> changedFields(const dao::ExportLinkRow& stored, const dao::ExportLinkRow& wanted) {
  const dao::FriendShipLink& from = stored.Health.Link;
  const dao::FriendShipLink& to = wanted.Health.Link;
  std::vector<std::string_view> fields;
  if (from.SiteName != to.SiteName) fields.push_back("siteName");
  if (from.SiteLink != to.SiteLink) fields.push_back("siteLink");
  if (from.ImgLink != to.ImgLink) fields.push_back("imgLink");
  if (from.Intro != to.Intro) fields.push_back("intro");
  if (from.Status != to.Status) fields.push_back("status");
  // The wanted side is tested first: without a check or address in the document there is nothing
  // to compare, and the stored ones may not have been loaded.
  if (wanted.Health.Checked != 0 && !sameCheck(stored.Health, wanted.Health)) fields.push_back("check");
  if (wanted.HasEmail != 0 && (stored.HasEmail == 0 || stored.Email != wanted.Email)) fields.push_back("email");
  return fields;
}

// These two are written through lists of their own, the other fields with the link row. A further
// name in changedFields counts as a link field unless it is excluded here.
bool isLinkField(std::string_view field) { return field != "check" && field != "email"; }

void planLink(ImportPlan& plan, const dao::ExportLinkRow& row, const dao::ExportLinkRow* stored) {
  const std::string link = core::LogValue(row.Health.Link.SiteLink);
  if (!stored) {
    // A new link has no id yet that writeChecks or writeContacts could refer to, so its check and
    // address travel inside the row.
    plan.addLinks.push_back(row);
    plan.lines.push_back(fmt::format("add link {} (status {}{}{})", link, row.Health.Link.Status,
                                     row.Health.Checked != 0 ? ", with its check" : "",
                                     row.HasEmail != 0 ? ", with a contact address" : ""));
    return;
  }
  const std::vector<std::string_view> fields = changedFields(*stored, row);
  if (fields.empty()) {
    ++plan.unchanged;
    return;
  }
  const std::int64_t id = stored->Health.Link.ID;
  // One link can land in up to three lists but gets a single line. If intro and email differ,
  // updateLinks and writeContacts each get an entry, and the line ends in "intro, email". The
  // document's row has id 0, so each entry must take the stored id.
  if (std::any_of(fields.begin(), fields.end(), isLinkField)) {
    dao::FriendShipLink update = row.Health.Link;
    update.ID = id;
    plan.updateLinks.push_back(update);
  }
  if (std::find(fields.begin(), fields.end(), "check") != fields.end()) {
    dao::LinkHealthRow check = row.Health;
    check.Link.ID = id;
    plan.writeChecks.push_back(check);
  }
  if (std::find(fields.begin(), fields.end(), "email") != fields.end()) plan.writeContacts.push_back({id, row.Email});
  plan.lines.push_back(fmt::format("update link {}: {}", link, fmt::join(fields, ", ")));
}

}  // namespace

bool CheckEntries(const message::ExportDocument& document, ImportRows& rows, Findings& refusals) {
  // The caller's list may already hold lines, so success is judged by growth, not by emptiness. A
  // wrong format does not stop the check either: the entries' problems are reported in the same
  // run.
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

dao::LinkReadOptions StoredLinksFor(const ImportRows& rows) {
  dao::LinkReadOptions options;
  for (const dao::ExportLinkRow& row : rows.links) {
    // One entry with a check or an address is enough to ask for that part of the stored links.
    options.checks = options.checks || row.Health.Checked != 0;
    options.contacts = options.contacts || row.HasEmail != 0;
  }
  return options;
}

ImportPlan MakePlan(const ImportRows& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::ExportLinkRow>& storedLinks) {
  ImportPlan plan;
  // The key already makes the names equal, so only the time decides whether a tag needs a change.
  // The retime branch is thus reached only from the matcher's second pass.
  matchOneToOne(
      wanted.tags, storedTags, [](const dao::Tag& tag) { return tag.Name; },
      [](const dao::Tag& row, const dao::Tag& stored) { return row.CreateTime == stored.CreateTime; },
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
  // Two spellings that normalise alike are the same link here. changedFields compares the siteLink
  // as written, so a different spelling becomes an update of the stored link instead of a second
  // link.
  matchOneToOne(
      wanted.links, storedLinks,
      [](const dao::ExportLinkRow& row) { return server::NormaliseSiteLink(row.Health.Link.SiteLink); },
      [](const dao::ExportLinkRow& row, const dao::ExportLinkRow& stored) {
        return changedFields(stored, row).empty();
      },
      [&](const dao::ExportLinkRow& row, const dao::ExportLinkRow* stored) { planLink(plan, row, stored); });
  return plan;
}

}  // namespace ctl
