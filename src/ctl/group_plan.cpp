/*
 * Works out how an import changes the link groups and the places of links in them, without
 * touching the store: the results go into the plan and the lines shown to the user. Groups are
 * matched to stored ones first, then ordered, then compared, and last the links are placed. Groups
 * and links are renumbered from 0 without gaps, so one insertion can move rows that the import
 * never names; these are planned too. A RowRef stands for a stored row by its id, or for a new one
 * by its index among the entries.
 */
#include "ctl/group_plan.hpp"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ctl/place_among.hpp"
#include "ctl/shown_value.hpp"
#include "ctl/value_names.hpp"

namespace ctl {

namespace {

// The words that an update line prints for the changed values.
constexpr std::array<std::pair<GroupValue, std::string_view>, 3> kGroupValueNames{
    {{kDescriptionValue, "description"}, {kShownValue, "shown"}, {kPositionValue, "position"}}};

// A link in its group's new order, and the entry that puts it there (none
// for a link that stays or moves along).
struct slot {
  RowRef link;
  std::optional<std::size_t> entry;
};

class groupPlanner {
 public:
  // The planner keeps references to its arguments and pointers into the stored rows, so these must
  // outlive it and stay unchanged.
  groupPlanner(const std::vector<message::GroupEntry>& groups, const StoredGroups& stored, ImportPlan& plan)
      : wanted_(groups), stored_(stored), plan_(plan) {
    for (const dao::LinkGroup& group : stored.groups) storedGroup_.emplace(group.ID, &group);
    for (const dao::LinkPlace& place : stored.places) {
      placeOf_.emplace(place.LinkID, &place);
      // Appended as they come, so stored.places has to list each group's links by position for the
      // kept order to be right.
      groupLinks_[place.GroupID].push_back(place.LinkID);
    }
    refs_.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      // A missing match is treated like 0: the group is new.
      const std::int64_t id = i < stored.matches.size() ? stored.matches[i] : 0;
      // A stored group is the entries' group of one name only.
      const bool matched = id != 0 && storedGroup_.count(id) != 0 && wantedOf_.emplace(id, i).second;
      refs_[i] = matched ? RowRef{false, id} : RowRef{true, static_cast<std::int64_t>(i)};
    }
  }

  void Order() {
    plan_.groupPositions.assign(wanted_.size(), 0);
    std::vector<RowRef> kept;
    for (const dao::LinkGroup& group : stored_.groups) {
      const auto wanted = wantedOf_.find(group.ID);
      // Stored groups that no entry names, or whose entry gives no position, keep their order
      // among themselves.
      if (wanted == wantedOf_.end() || !wanted_[wanted->second].Position) kept.push_back({false, group.ID});
    }
    std::vector<Placed<RowRef>> placed;
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
      // A new group belongs here even without a position, as it has no stored place to keep. A
      // matched group without one is already in kept, so each group is in exactly one list.
      if (refs_[i].added || wanted_[i].Position) placed.push_back({refs_[i], wanted_[i].Position});
    }
    const std::vector<RowRef> order = PlaceAmong(std::move(kept), std::move(placed));
    for (std::size_t p = 0; p < order.size(); ++p) {
      const auto position = static_cast<std::int64_t>(p);
      const RowRef& group = order[p];
      // An added group's value is an entry index; looking it up as a stored id could hit an
      // unrelated group.
      const auto wanted = group.added ? wantedOf_.end() : wantedOf_.find(group.value);
      if (group.added) {
        plan_.groupPositions[group.value] = position;
      } else if (wanted != wantedOf_.end()) {
        plan_.groupPositions[wanted->second] = position;
      } else if (storedGroup_.at(group.value)->Position != position) {
        // Groups outside the entries have no change record, so a shift is noted here. If a new
        // group comes ahead of stored groups at 0 and 1, these are noted with 1 and 2.
        plan_.movedGroups.emplace_back(group.value, position);
      }
    }
  }

  void Changes(std::vector<std::string>& lines) {
    plan_.groups.assign(wanted_.size(), {});
    for (std::size_t i = 0; i < wanted_.size(); ++i) {
      const message::GroupEntry& group = wanted_[i];
      const std::string name = PrintableValue(group.Name);
      if (refs_[i].added) {
        plan_.groups[i].kind = EntryChange::Kind::kAdd;
        lines.push_back("add group " + name);
        continue;
      }
      const dao::LinkGroup& stored = *storedGroup_.at(refs_[i].value);
      std::uint8_t values = 0;
      // A value absent from the entry is left as stored and never counts as a change.
      if (group.Description && *group.Description != stored.Description) values |= kDescriptionValue;
      if (group.Shown && *group.Shown != stored.Shown) values |= kShownValue;
      // Compares the position computed by Order, not the one in the entry, so a group can be
      // updated merely because others pushed it along.
      if (plan_.groupPositions[i] != stored.Position) values |= kPositionValue;
      if (values == 0) {
        ++plan_.unchanged;
        continue;
      }
      plan_.groups[i] = EntryChange{EntryChange::Kind::kUpdate, values, stored.ID};
      lines.push_back(fmt::format("update group {}: {}", name, fmt::join(ValueNames(values, kGroupValueNames), ", ")));
    }
  }

  void Places(std::vector<DirectedLink> directed) {
    // All links are directed before any group is numbered; otherwise a link that leaves later
    // would still take up a position in its old group.
    for (const DirectedLink& link : directed) direct(link);
    directed = {};
    for (const RowRef& group : affected_) order(group);
  }

 private:
  // Null for a new link and for a stored link that is in no group.
  const dao::LinkPlace* storedPlace(const RowRef& link) const {
    if (link.added) return nullptr;
    const auto found = placeOf_.find(link.value);
    return found == placeOf_.end() ? nullptr : found->second;
  }

  // The link leaves its stored place, if it has one.
  void leave(const dao::LinkPlace* now) {
    if (now == nullptr) return;
    leaving_.insert(now->LinkID);
    affected_.insert({false, now->GroupID});
  }

  void direct(const DirectedLink& link) {
    const dao::LinkPlace* now = storedPlace(link.link);
    if (link.place.kind == EntryPlace::Kind::kKeep) return;
    if (link.place.kind == EntryPlace::Kind::kUngrouped) {
      // Already outside any group, so neither the plan nor the entry's change is touched.
      if (now == nullptr) return;
      leave(now);
      plan_.unplaced.push_back(now->LinkID);
      mark(link.entry, now->LinkID);
      return;
    }
    const RowRef target = refs_[link.place.group];
    // The test for an added target is needed because its value is an index, which might equal a
    // stored group's id.
    const bool sameGroup = now != nullptr && !target.added && now->GroupID == target.value;
    if (sameGroup && !link.place.position) return;  // stays where it is
    // A move within the same group also leaves first; the link is then dropped from the kept ones
    // and comes back once, at its new position.
    leave(now);
    affected_.insert(target);
    placedIn_[target].push_back({{link.link, link.entry}, link.place.position});
  }

  // The group's links in their new order, each place that changes written.
  void order(const RowRef& group) {
    std::vector<slot> kept;
    if (!group.added) {
      for (const std::int64_t id : groupLinks_[group.value]) {
        if (leaving_.count(id) == 0) kept.push_back({{false, id}, std::nullopt});
      }
    }
    // A group that only lost links has nothing placed, and the lookup then gives an empty list.
    const std::vector<slot> links = PlaceAmong(std::move(kept), std::move(placedIn_[group]));
    placedIn_.erase(group);
    for (std::size_t p = 0; p < links.size(); ++p) {
      const auto position = static_cast<std::int64_t>(p);
      const RowRef& link = links[p].link;
      const dao::LinkPlace* now = storedPlace(link);
      // Unchanged places are skipped. If links 4, 5 and 6 stand at 0, 1 and 2 and 4 leaves, 5 and
      // 6 are written with 0 and 1; if 6 leaves, nothing is written for the other two.
      if (now != nullptr && !group.added && now->GroupID == group.value && now->Position == position) continue;
      plan_.places.push_back({link, group, position});
      // A link that merely shifted has no entry, so its place is written without marking a change.
      if (links[p].entry && !link.added) mark(*links[p].entry, link.value);
    }
  }

  // Needs plan.links to hold a change for each entry already. An added link stays an addition, an
  // entry without changes becomes an update, and an existing update keeps its other values and
  // gains the place.
  void mark(std::size_t entry, std::int64_t storedID) {
    EntryChange& change = plan_.links[entry];
    if (change.kind == EntryChange::Kind::kAdd) return;
    if (change.kind == EntryChange::Kind::kNone) change = EntryChange{EntryChange::Kind::kUpdate, 0, storedID};
    change.values |= kPlaceValue;
  }

  const std::vector<message::GroupEntry>& wanted_;
  const StoredGroups& stored_;
  ImportPlan& plan_;
  std::map<std::int64_t, const dao::LinkGroup*> storedGroup_;
  std::map<std::int64_t, std::size_t> wantedOf_;  // stored group id -> the entries' group
  std::vector<RowRef> refs_;                      // each of the entries' groups
  std::map<std::int64_t, const dao::LinkPlace*> placeOf_;
  std::map<std::int64_t, std::vector<std::int64_t>> groupLinks_;  // stored links by group, in order
  std::set<std::int64_t> leaving_;
  std::set<RowRef> affected_;
  std::map<RowRef, std::vector<Placed<slot>>> placedIn_;
};

}  // namespace

void PlanGroups(const std::vector<message::GroupEntry>& groups, const StoredGroups& stored,
                std::vector<DirectedLink> directed, ImportPlan& plan, std::vector<std::string>& lines) {
  groupPlanner planner(groups, stored, plan);
  // Order comes first because Changes reads the positions it computes.
  planner.Order();
  planner.Changes(lines);
  planner.Places(std::move(directed));
}

}  // namespace ctl
