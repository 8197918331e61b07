// The import's plan for a link's check and address against a stored link:
// what it writes, under which id, and what it leaves alone.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ctl/import_plan.hpp"

namespace {

// The ID is 0 so that the 7 expected in the plan can come only from the stored link.
dao::ExportLinkRow link(std::string siteLink, std::int64_t status) {
  dao::ExportLinkRow row;
  row.Health.Link = dao::FriendShipLink{0, "B", std::move(siteLink), "", "", status};
  return row;
}

dao::ExportLinkRow withCheck(dao::ExportLinkRow row, std::int64_t checkedAtMs, std::string outcome) {
  row.Health.Checked = 1;
  row.Health.CheckedAt = checkedAtMs;
  row.Health.Outcome = std::move(outcome);
  // The status is 200 for every outcome, even "dns", so two rows built here differ in nothing but
  // time and outcome.
  row.Health.HttpStatus = 200;
  return row;
}

dao::ExportLinkRow withEmail(dao::ExportLinkRow row, std::string email) {
  row.HasEmail = 1;
  row.Email = std::move(email);
  return row;
}

// Stored as id 7: checked at 2020-07-03T13:03:07.250Z, ok, with an address.
dao::ExportLinkRow stored() {
  // The 250 ms past the full second matter: a case with 1593781387000 still has to count as the
  // same check.
  dao::ExportLinkRow row = withEmail(withCheck(link("https://b.example/", 2), 1593781387250, "ok"), "a@b.example");
  row.Health.Link.ID = 7;
  return row;
}

using Kind = ctl::EntryChange::Kind;

struct planCase {
  std::string name;
  dao::ExportLinkRow wanted;
  Kind kind;
  std::uint8_t values;  // ctl::LinkValue bits
  std::size_t unchanged;
  std::string line;  // the one line, or empty for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const planCase& c, std::ostream* out) { *out << c.name; }

class ImportPlanLinks : public testing::TestWithParam<planCase> {};

TEST_P(ImportPlanLinks, WritesWhatTheFileChanges) {
  const planCase& c = GetParam();
  const ctl::ImportRows rows{{}, {c.wanted}, {}, {}};
  const ctl::ImportPlan plan = ctl::MakePlan(ctl::RowEntries(rows), {}, {stored()});
  ASSERT_EQ(plan.links.size(), 1u);
  const ctl::EntryChange& change = plan.links[0];
  EXPECT_EQ(change.kind, c.kind);
  EXPECT_EQ(change.values, c.values);
  EXPECT_EQ(change.storedID, change.kind == Kind::kUpdate ? 7 : 0);
  EXPECT_EQ(plan.unchanged, c.unchanged);
  EXPECT_EQ(plan.lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportPlanLinks,
    testing::Values(
        planCase{"no_check_nor_address_keeps_the_stored_ones", link("https://b.example/", 2), Kind::kNone, 0, 1, ""},
        planCase{"the_same_check_to_the_second", withCheck(link("https://b.example/", 2), 1593781387000, "ok"),
                 Kind::kNone, 0, 1, ""},
        planCase{"another_check", withCheck(link("https://b.example/", 2), 1593781387000, "dns"), Kind::kUpdate,
                 ctl::kCheckValue, 0, "update link https://b.example/: check"},
        planCase{"another_address_never_printed", withEmail(link("https://b.example/", 2), "new@b.example"),
                 Kind::kUpdate, ctl::kEmailValue, 0, "update link https://b.example/: email"},
        planCase{"fields_and_check", withCheck(link("https://b.example/", 3), 1593781400000, "ok"), Kind::kUpdate,
                 ctl::kStatusValue | ctl::kCheckValue, 0, "update link https://b.example/: status, check"},
        planCase{"a_new_link_takes_both_along",
                 withEmail(withCheck(link("https://c.example/", 1), 1593781400000, "ok"), "c@c.example"), Kind::kAdd, 0,
                 0, "add link https://c.example/ (status 1, with its check, with a contact address)"}),
    [](const testing::TestParamInfo<planCase>& info) { return info.param.name; });

// The same stored row is kept for the entry it already is, even when an
// entry with the same key and other values comes first; a third entry of
// the key, with no stored row left, is added.
TEST(ImportPlanMatching, AnEqualEntryKeepsItsRowWhateverItsPlace) {
  dao::ExportLinkRow changed = link("https://b.example/", 3);
  dao::ExportLinkRow same = stored();
  same.Health.Link.ID = 0;
  const ctl::ImportRows rows{{}, {changed, same, link("https://B.example", 1)}, {}, {}};
  const ctl::ImportPlan plan = ctl::MakePlan(ctl::RowEntries(rows), {}, {stored()});
  ASSERT_EQ(plan.links.size(), 3u);
  EXPECT_EQ(plan.links[0].kind, Kind::kAdd);
  EXPECT_EQ(plan.links[1].kind, Kind::kNone);
  EXPECT_EQ(plan.links[2].kind, Kind::kAdd);
  EXPECT_EQ(plan.unchanged, 1u);
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"add link https://b.example/ (status 3)",
                                                  "add link https://B.example (status 1)"}));
}

// A value of a hostile file reaches the owner's terminal with its control
// characters escaped; plain text is printed as it is.
TEST(ImportPlanLines, ControlCharactersAreEscaped) {
  const ctl::ImportRows rows{{dao::Tag{0, "news\n\x1b[2J", core::Instant{1593781387, 0}}},
                             {link("https://b.example/\r", 2), link("https://c.example/", 2)},
                             {},
                             {}};
  const ctl::ImportPlan plan = ctl::MakePlan(ctl::RowEntries(rows), {}, {});
  EXPECT_EQ(plan.lines, (std::vector<std::string>{"add tag news\\u000a\\u001b[2J created 2020-07-03T13:03:07Z",
                                                  "add link https://b.example/\\u000d (status 2)",
                                                  "add link https://c.example/ (status 2)"}));
}

}  // namespace
