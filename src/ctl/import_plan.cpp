/*
 * Works out what an import would change by pairing document entries with stored rows, each row
 * going to at most one entry. The entries are replayed three times: to pair those stored already
 * as they are, to pair or add the rest, and to write the links' lines. What a pass learns is kept
 * by entry index, so each replay has to give the same entries in the same order. Groups are
 * planned before the last pass, once it is known which stored link, if any, each entry stands for.
 */
#include "ctl/import_plan.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/rfc3339.hpp"
#include "ctl/group_plan.hpp"
#include "ctl/shown_value.hpp"
#include "ctl/value_names.hpp"
#include "json/writer.hpp"
#include "server/link_health.hpp"
#include "server/site_link.hpp"

namespace ctl {

namespace {

// Stored rows by key, each one taken at most once.
template <class Row>
class storedByKey {
 public:
  template <class KeyOf>
  storedByKey(const std::vector<Row>& stored, KeyOf keyOf) {
    // Rows of one key stay in stored order, so the earliest is taken first. The pointers refer
    // into `stored`, which must neither go away nor grow while this is in use.
    for (const Row& row : stored) free_[keyOf(row)].push_back(&row);
  }

  // Tells whether there were no stored rows to begin with: taking a row shortens its list but
  // leaves the key, so this stays false even once every row is taken.
  bool Empty() const { return free_.empty(); }

  // The first free row of `key` that `same` accepts, taken; null for none.
  template <class Same>
  const Row* TakeSame(const std::string& key, Same same) {
    const auto found = free_.find(key);
    if (found == free_.end()) return nullptr;
    std::vector<const Row*>& candidates = found->second;
    const auto equal = std::find_if(candidates.begin(), candidates.end(), same);
    if (equal == candidates.end()) return nullptr;
    const Row* row = *equal;
    candidates.erase(equal);
    return row;
  }

  // The first free row of `key`, taken; null for none.
  const Row* TakeAny(const std::string& key) {
    return TakeSame(key, [](const Row*) { return true; });
  }

 private:
  std::map<std::string, std::vector<const Row*>> free_;
};

// The normalised form is only for pairing; changedValues compares the siteLink as written, so two
// spellings with one key give an update of the siteLink.
std::string linkKey(const dao::ExportLinkRow& row) { return server::NormaliseSiteLink(row.Health.Link.SiteLink); }

// Compares the checks by their encoded views, so a difference the view does not show is no change.
bool sameCheck(const dao::LinkHealthRow& a, const dao::LinkHealthRow& b) {
  return json::Encode(server::CheckViewOf(a)) == json::Encode(server::CheckViewOf(b));
}

// The values of `stored` that the document's `wanted` changes: a check or
// an address only when the document carries one.
std::uint8_t changedValues(const dao::ExportLinkRow& stored, const dao::ExportLinkRow& wanted) {
  const dao::FriendShipLink& from = stored.Health.Link;
  const dao::FriendShipLink& to = wanted.Health.Link;
  // One bit per differing value: a new siteName and a new intro give 1 | 8 = 9, and 0 means the
  // stored row can stand for the entry as it is.
  std::uint8_t values = 0;
  if (from.SiteName != to.SiteName) values |= kSiteNameValue;
  if (from.SiteLink != to.SiteLink) values |= kSiteLinkValue;
  if (from.ImgLink != to.ImgLink) values |= kImgLinkValue;
  if (from.Intro != to.Intro) values |= kIntroValue;
  if (from.Status != to.Status) values |= kStatusValue;
  if (wanted.Health.Checked != 0 && !sameCheck(stored.Health, wanted.Health)) values |= kCheckValue;
  if (wanted.HasEmail != 0 && (stored.HasEmail == 0 || stored.Email != wanted.Email)) values |= kEmailValue;
  return values;
}

// kPlaceValue has a name here though changedValues never sets it: a link's place is no part of the
// rows compared there.
constexpr std::array<std::pair<LinkValue, std::string_view>, 8> kValueNames{{{kSiteNameValue, "siteName"},
                                                                             {kSiteLinkValue, "siteLink"},
                                                                             {kImgLinkValue, "imgLink"},
                                                                             {kIntroValue, "intro"},
                                                                             {kStatusValue, "status"},
                                                                             {kCheckValue, "check"},
                                                                             {kEmailValue, "email"},
                                                                             {kPlaceValue, "group"}}};

// The tags' and links' changes, each in the document's order.
class planner {
 public:
  planner(const EntryCounts& counts, const std::vector<dao::Tag>& storedTags,
          const std::vector<dao::ExportLinkRow>& storedLinks)
      : tags_(storedTags, [](const dao::Tag& tag) { return tag.Name; }), links_(storedLinks, linkKey) {
    // Sized up front because the replay callbacks write by index, so a replay must not hand over
    // more entries than Counts() gave. Each change starts as kNone.
    plan_.tags.resize(counts.tags);
    plan_.links.resize(counts.links);
    tagMatched_.resize(counts.tags);
    linkMatched_.resize(counts.links);
    storedIDs_.resize(counts.links);
  }

  // Pairs each entry that needs no change with a stored row of its own,
  // so that the rest meet only the stored rows no entry is the same as.
  void MatchSame(const ImportEntries& wanted) {
    // Has to run before MatchRest. Say two stored links share a key and differ only in intro, "x"
    // then "y", and the document lists "y" then "x": taking the first free row each time would
    // plan two updates, while this pass pairs both and plans none.
    std::size_t t = 0;
    std::size_t l = 0;
    wanted.Replay(
        [&](const dao::Tag& row) {
          const std::size_t i = t++;
          if (tags_.Empty()) return;
          const auto same = [&](const dao::Tag* stored) { return stored->CreateTime == row.CreateTime; };
          tagMatched_[i] = tags_.TakeSame(row.Name, same) != nullptr;
          if (tagMatched_[i]) ++plan_.unchanged;
        },
        [&](const dao::ExportLinkRow& row, const EntryPlace&) {
          const std::size_t i = l++;
          if (links_.Empty()) return;
          const auto same = [&](const dao::ExportLinkRow* stored) { return changedValues(*stored, row) == 0; };
          const dao::ExportLinkRow* stored = links_.TakeSame(linkKey(row), same);
          // Links are not counted as unchanged here, unlike tags, because a link with the same
          // values may still move to another place; DescribeLinks counts them.
          linkMatched_[i] = stored != nullptr;
          if (stored) storedIDs_[i] = stored->Health.Link.ID;
        });
  }

  // Pairs the other entries, in order, with the first stored row of their
  // key left, or adds them.
  void MatchRest(const ImportEntries& wanted) {
    std::size_t t = 0;
    std::size_t l = 0;
    wanted.Replay(
        [&](const dao::Tag& row) {
          const std::size_t i = t++;
          if (!tagMatched_[i]) planTag(plan_.tags[i], row, tags_.Empty() ? nullptr : tags_.TakeAny(row.Name));
        },
        [&](const dao::ExportLinkRow& row, const EntryPlace& place) {
          const std::size_t i = l++;
          if (!linkMatched_[i]) {
            const dao::ExportLinkRow* stored = links_.Empty() ? nullptr : links_.TakeAny(linkKey(row));
            if (stored) storedIDs_[i] = stored->Health.Link.ID;
            planLink(plan_.links[i], row, stored);
          }
          // Reached for links paired by MatchSame too, since an entry with the same values can
          // still give a place.
          if (place.kind == EntryPlace::Kind::kKeep) return;
          // A stored link is named by its id, a new one by its entry's index, as it has no id yet:
          // entry 4 paired with link 17 gives {false, 17}, unpaired {true, 4}. So 0 can't be the
          // id of a stored link.
          const RowRef link = storedIDs_[i] != 0 ? RowRef{false, storedIDs_[i]} : RowRef{true, std::int64_t(i)};
          directed_.push_back({i, link, place});
        });
  }

  // The groups and the places the entries give, once every link is matched.
  void MatchGroups(const ImportEntries& wanted, const StoredGroups& stored) {
    // An entry that takes its link out of every group is in directed_ as well, so a document that
    // names no group can still have something to plan.
    if (wanted.Groups().empty() && directed_.empty()) return;
    PlanGroups(wanted.Groups(), stored, std::move(directed_), plan_, groupLines_);
    directed_ = {};
  }

  // One line per link entry that changes, once everything is planned.
  void DescribeLinks(const ImportEntries& wanted) {
    std::size_t l = 0;
    wanted.Replay([](const dao::Tag&) {},
                  [&](const dao::ExportLinkRow& row, const EntryPlace& place) {
                    // The change is read only now, after plan_ has been through PlanGroups, so
                    // that its kind and values are the final ones. The index moves with links
                    // alone; tag lines were written in planTag.
                    const EntryChange& change = plan_.links[l++];
                    const std::string link = PrintableValue(row.Health.Link.SiteLink);
                    if (change.kind == EntryChange::Kind::kNone) {
                      ++plan_.unchanged;
                    } else if (change.kind == EntryChange::Kind::kUpdate) {
                      linkLines_.push_back(fmt::format("update link {}: {}", link,
                                                       fmt::join(ValueNames(change.values, kValueNames), ", ")));
                    } else {
                      linkLines_.push_back(addLine(wanted, row, place));
                    }
                  });
  }

  ImportPlan Finish() {
    // Tags come first, then groups, then links. The lines and the plan are moved out, so this is
    // the last call on a planner.
    plan_.lines = std::move(tagLines_);
    for (std::vector<std::string>* lines : {&groupLines_, &linkLines_}) {
      plan_.lines.insert(plan_.lines.end(), std::make_move_iterator(lines->begin()),
                         std::make_move_iterator(lines->end()));
    }
    return std::move(plan_);
  }

 private:
  void planTag(EntryChange& change, const dao::Tag& row, const dao::Tag* stored) {
    const std::string when = core::FormatRfc3339Utc(row.CreateTime);
    if (!stored) {
      change.kind = EntryChange::Kind::kAdd;
      tagLines_.push_back("add tag " + PrintableValue(row.Name) + " created " + when);
    } else if (stored->CreateTime != row.CreateTime) {
      change = EntryChange{EntryChange::Kind::kUpdate, 0, stored->ID};
      tagLines_.push_back("set tag " + PrintableValue(row.Name) + "'s create_time to " + when);
    } else {
      ++plan_.unchanged;
    }
  }

  static void planLink(EntryChange& change, const dao::ExportLinkRow& row, const dao::ExportLinkRow* stored) {
    if (!stored) {
      change.kind = EntryChange::Kind::kAdd;
      return;
    }
    const std::uint8_t values = changedValues(*stored, row);
    if (values != 0) change = EntryChange{EntryChange::Kind::kUpdate, values, stored->Health.Link.ID};
  }

  static std::string addLine(const ImportEntries& wanted, const dao::ExportLinkRow& row, const EntryPlace& place) {
    // place.group is an index into Groups() only for kGroup, so the kind is tested first.
    const std::string group = place.kind == EntryPlace::Kind::kGroup
                                  ? ", in group " + PrintableValue(wanted.Groups()[place.group].Name)
                                  : std::string();
    return fmt::format("add link {} (status {}{}{}{})", PrintableValue(row.Health.Link.SiteLink),
                       row.Health.Link.Status, row.Health.Checked != 0 ? ", with its check" : "",
                       row.HasEmail != 0 ? ", with a contact address" : "", group);
  }

  storedByKey<dao::Tag> tags_;
  storedByKey<dao::ExportLinkRow> links_;
  ImportPlan plan_;
  std::vector<bool> tagMatched_;
  std::vector<bool> linkMatched_;
  std::vector<std::int64_t> storedIDs_;  // each link entry's stored link, 0 for none
  std::vector<DirectedLink> directed_;
  std::vector<std::string> tagLines_;
  std::vector<std::string> groupLines_;
  std::vector<std::string> linkLines_;
};

}  // namespace

dao::LinkReadOptions StoredLinksFor(const EntryCounts& counts) {
  dao::LinkReadOptions options;
  // These flags match what changedValues reads: it looks at a stored check or address only for an
  // entry that carries one, and one such entry is enough to set the flag.
  options.checks = counts.checks;
  options.contacts = counts.contacts;
  return options;
}

ImportPlan MakePlan(const ImportEntries& wanted, const std::vector<dao::Tag>& storedTags,
                    const std::vector<dao::ExportLinkRow>& storedLinks, const StoredGroups& storedGroups) {
  planner plan(wanted.Counts(), storedTags, storedLinks);
  plan.MatchSame(wanted);
  plan.MatchRest(wanted);
  plan.MatchGroups(wanted, storedGroups);
  plan.DescribeLinks(wanted);
  return plan.Finish();
}

}  // namespace ctl
