// A document's groups and its links' places as the import reads them: the
// listed groups first, then those only a link names, whatever the members'
// order; without groups asked for, only counted.

#include "ctl/import_entries.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = ctl::EntryPlace::Kind;

// The links come before the groups; "c" is named by a link only, twice.
constexpr std::string_view kDocument =
    R"({"format":1,"exportedAt":"2020-01-01T00:00:00Z","tags":[],"links":[)"
    R"({"siteName":"A","siteLink":"https://a.example/","status":2,"group":"c","position":3},)"
    R"({"siteName":"B","siteLink":"https://b.example/","status":2,"group":"b"},)"
    R"({"siteName":"C","siteLink":"https://c.example/","status":2,"group":""},)"
    R"({"siteName":"D","siteLink":"https://d.example/","status":2},)"
    R"({"siteName":"E","siteLink":"https://e.example/","status":2,"group":"c"}],)"
    R"("groups":[{"name":"a","shown":0},{"name":"b","description":"x","position":1}]})";

std::vector<std::string> names(const std::vector<message::GroupEntry>& groups) {
  std::vector<std::string> out;
  for (const message::GroupEntry& group : groups) out.push_back(group.Name);
  return out;
}

// Places hold indexes into the final list of groups, although the links are read before that list
// is known. The first link names "c", which must still end up behind "a" and "b".
TEST(ImportEntriesGroups, ListedFirstThenNamedByALink) {
  ctl::ImportRows rows;
  ctl::Findings refusals;
  // The message is evaluated only when the read fails, so front() is not called on the empty list
  // of a successful one.
  ASSERT_TRUE(ctl::ReadDocument(kDocument, rows, refusals)) << refusals.front();
  EXPECT_EQ(names(rows.groups), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rows.groups[0].Shown, 0);
  EXPECT_FALSE(rows.groups[0].Position.has_value()) << "left out: the stored value stays";
  EXPECT_FALSE(rows.groups[2].Description.has_value());
  ASSERT_EQ(rows.places.size(), 5u);
  // In link order: A and E share the one "c" at index 2, B finds "b" at 1, C's empty name means no
  // group, and D, without the member, keeps its stored place.
  const std::vector<std::pair<Kind, std::size_t>> places{
      {Kind::kGroup, 2}, {Kind::kGroup, 1}, {Kind::kUngrouped, 0}, {Kind::kKeep, 0}, {Kind::kGroup, 2}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(rows.places[i].kind, places[i].first) << i;
    // The index has a meaning for kGroup alone; the zeros in the other pairs are fillers.
    if (places[i].first == Kind::kGroup) {
      EXPECT_EQ(rows.places[i].group, places[i].second) << i;
    }
  }
  EXPECT_EQ(rows.places[0].position, 3);
  EXPECT_FALSE(rows.places[1].position.has_value());
}

TEST(ImportEntriesGroups, WithoutGroupsTheyAreOnlyCounted) {
  ctl::DocumentEntries entries;
  ctl::Findings refusals;
  ASSERT_TRUE(entries.Read(kDocument, refusals, false));
  EXPECT_TRUE(entries.Groups().empty());
  const ctl::EntryCounts counts = entries.Counts();
  // Only the listed "a" and "b" count; "c", known from links alone, does not.
  EXPECT_EQ(counts.skippedGroups, 2u);
  // A, B and E name a group.
  EXPECT_EQ(counts.skippedPlaces, 3u) << "the link with \"\" is in no group";
  EXPECT_FALSE(counts.places);
  std::size_t kept = 0;
  entries.Replay([](const dao::Tag&) {},
                 [&](const dao::ExportLinkRow&, const ctl::EntryPlace& place) { kept += place.kind == Kind::kKeep; });
  // All five links are still replayed, each as kKeep. That includes C, whose empty name gave
  // kUngrouped above, so an import without groups takes no link out of its stored group.
  EXPECT_EQ(kept, 5u);
}

}  // namespace
