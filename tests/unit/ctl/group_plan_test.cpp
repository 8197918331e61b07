// The import's plan of groups and places against stored ones: which places
// change (the links moving along included), which leave every group, and
// the lines it prints.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ctl/import_plan.hpp"

namespace {

using Kind = ctl::EntryPlace::Kind;

// Entries and stored links are both built here, so the two sides differ only in ID and group. An
// update line for a link in these cases can therefore name nothing but "group".
dao::ExportLinkRow link(std::string site) {
  dao::ExportLinkRow row;
  row.Health.Link = dao::FriendShipLink{0, "N", "https://" + site + ".example/", "", "", 2};
  return row;
}

// Stored: a (id 1) and b (id 2) in friends (id 10, first), c (id 3) in tools (id 11).
std::vector<dao::ExportLinkRow> storedLinks() {
  std::vector<dao::ExportLinkRow> links{link("a"), link("b"), link("c")};
  // Ids follow the order of the list, from 1, which the memberships in storedGroups rely on.
  for (std::size_t i = 0; i < links.size(); ++i) links[i].Health.Link.ID = static_cast<std::int64_t>(i) + 1;
  return links;
}

// `matches` runs parallel to the groups of the entries: the stored id each one stands for, 0 for
// none. A membership is link, group, position, so {2, 10, 1} puts b second in friends.
ctl::StoredGroups storedGroups(std::vector<std::int64_t> matches) {
  return {
      {{10, "friends", "", 0, 1}, {11, "tools", "", 1, 1}}, {{1, 10, 0}, {2, 10, 1}, {3, 11, 0}}, std::move(matches)};
}

// Without the "+" an added row's index could pass for a stored id, both being plain numbers.
std::string refText(const ctl::RowRef& ref) { return (ref.added ? "+" : "") + std::to_string(ref.value); }

// "link>group@position", an added row's index with a "+".
std::vector<std::string> placesText(const ctl::ImportPlan& plan) {
  // The plan's own order is kept, so a case pins the sequence of the changes as well as their
  // content.
  std::vector<std::string> text;
  for (const ctl::PlaceChange& place : plan.places) {
    text.push_back(fmt::format("{}>{}@{}", refText(place.link), refText(place.group), place.position));
  }
  return text;
}

struct groupCase {
  std::string name;
  std::vector<message::GroupEntry> groups;
  std::vector<std::int64_t> matches;  // the stored group of each of `groups`
  std::vector<std::string> sites;     // the link entries
  // One for each of `sites`, in the same order; a place's group is an index into `groups`, not a
  // stored id.
  std::vector<ctl::EntryPlace> places;
  std::vector<std::string> changed;  // placesText
  std::vector<std::int64_t> unplaced;
  std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the raw bytes
// when a case fails.
void PrintTo(const groupCase& c, std::ostream* out) { *out << c.name; }

class GroupPlanTest : public testing::TestWithParam<groupCase> {};

TEST_P(GroupPlanTest, PlacesWhatTheEntriesSay) {
  const groupCase& c = GetParam();
  ctl::ImportRows rows{{}, {}, c.groups, c.places};
  // The entries keep ID 0, so the plan has to pair them with the stored links by their contents.
  for (const std::string& site : c.sites) rows.links.push_back(link(site));
  const ctl::ImportPlan plan = ctl::MakePlan(ctl::RowEntries(rows), {}, storedLinks(), storedGroups(c.matches));
  EXPECT_EQ(placesText(plan), c.changed);
  EXPECT_EQ(plan.unplaced, c.unplaced);
  EXPECT_EQ(plan.lines, c.lines);
}

// With every optional value left out, the entry only names the group: the stored values stay and
// no group line is printed.
const message::GroupEntry kTools{"tools", {}, {}, {}};

// In the first case a goes from friends to the head of tools: b moves up from 1 to 0 in friends
// and c down from 0 to 1 in tools, yet only a, the link with an entry, gets a line. In the new
// group's case neither row has an id, hence "+0>+0@0". "Tools" is paired with id 11 through
// `matches`, and its different letter case is not reported as a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupPlanTest,
    testing::Values(groupCase{"a_link_moved_moves_up_the_ones_after_its_old_place",
                              {kTools},
                              {11},
                              {"a"},
                              {{Kind::kGroup, 0, 0}},
                              {"2>10@0", "1>11@0", "3>11@1"},
                              {},
                              {"update link https://a.example/: group"}},
                    groupCase{"out_of_every_group",
                              {},
                              {},
                              {"a", "c"},
                              {{Kind::kUngrouped, 0, std::nullopt}, {Kind::kKeep, 0, std::nullopt}},
                              {"2>10@0"},
                              {1},
                              {"update link https://a.example/: group"}},
                    groupCase{"already_there_without_a_position_stays",
                              {kTools},
                              {11},
                              {"c", "b"},
                              {{Kind::kGroup, 0, std::nullopt}, {Kind::kKeep, 0, std::nullopt}},
                              {},
                              {},
                              {}},
                    groupCase{"within_its_group",
                              {{"friends", {}, {}, {}}},
                              {10},
                              {"b"},
                              {{Kind::kGroup, 0, 0}},
                              {"2>10@0", "1>10@1"},
                              {},
                              {"update link https://b.example/: group"}},
                    groupCase{"a_new_group_first_with_a_new_link",
                              {{"new", "desc", 0, 0}},
                              {0},
                              {"d"},
                              {{Kind::kGroup, 0, std::nullopt}},
                              {"+0>+0@0"},
                              {},
                              {"add group new", "add link https://d.example/ (status 2, in group new)"}},
                    groupCase{"a_stored_group_changed",
                              {{"Tools", "handy", 0, 0}},
                              {11},
                              {},
                              {},
                              {},
                              {},
                              {"update group Tools: description, shown, position"}}),
    [](const testing::TestParamInfo<groupCase>& info) { return info.param.name; });

// The stored groups the entries do not name move down behind a new first
// one; a name that matches no stored group is added.
TEST(GroupPlanOrder, TheOthersFollowInTheirOrder) {
  const ctl::ImportRows rows{{}, {}, {{"new", {}, 0, {}}, {"tools", {}, {}, {}}}, {}};
  const ctl::ImportPlan plan = ctl::MakePlan(ctl::RowEntries(rows), {}, {}, storedGroups({0, 11}));
  // One position for each entry, in entry order: new takes 0 and tools ends at 2, because friends
  // comes between them.
  EXPECT_EQ(plan.groupPositions, (std::vector<std::int64_t>{0, 2}));
  // Pairs of stored id and new position, for stored groups without an entry: friends goes from 0
  // to 1. It appears here only and gets no line below.
  EXPECT_EQ(plan.movedGroups, (std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 1}}));
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"add group new", "update group tools: position"}));
  // Tools counts as updated for its shift from 1 to 2 alone, and friends, having no entry, is not
  // counted as unchanged either.
  EXPECT_EQ(plan.unchanged, 0u);
}

}  // namespace
