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

struct planCase {
  std::string name;
  dao::ExportLinkRow wanted;
  // Expected sizes of the plan's lists; a link counts as unchanged only when none of the four
  // lists takes anything from it.
  std::size_t addLinks, updateLinks, writeChecks, writeContacts, unchanged;
  std::string line;  // the one line, or empty for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const planCase& c, std::ostream* out) { *out << c.name; }

class ImportPlanLinks : public testing::TestWithParam<planCase> {};

TEST_P(ImportPlanLinks, WritesWhatTheFileChanges) {
  const planCase& c = GetParam();
  const ctl::ImportRows rows{{}, {c.wanted}};
  const ctl::ImportPlan plan = ctl::MakePlan(rows, {}, {stored()});
  EXPECT_EQ(plan.addLinks.size(), c.addLinks);
  EXPECT_EQ(plan.updateLinks.size(), c.updateLinks);
  EXPECT_EQ(plan.writeChecks.size(), c.writeChecks);
  EXPECT_EQ(plan.writeContacts.size(), c.writeContacts);
  EXPECT_EQ(plan.unchanged, c.unchanged);
  // The whole vector is compared, so a surplus line fails as well as a wrong one.
  EXPECT_EQ(plan.lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  // These loops run zero times for empty lists, which is why the sizes are checked first.
  for (const dao::FriendShipLink& update : plan.updateLinks) EXPECT_EQ(update.ID, 7);
  for (const dao::LinkHealthRow& check : plan.writeChecks) EXPECT_EQ(check.Link.ID, 7);
  for (const ctl::ContactWrite& contact : plan.writeContacts) EXPECT_EQ(contact.linkID, 7);
}

// Each row differs from stored() in just what its name says. For "fields_and_check" the status
// goes from 2 to 3 and the check is 12.75 s later, so two lists get an entry but one line names
// both. A new link fills addLinks alone: its check and address travel with it and are not counted
// in writeChecks or writeContacts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportPlanLinks,
    testing::Values(
        planCase{"no_check_nor_address_keeps_the_stored_ones", link("https://b.example/", 2), 0, 0, 0, 0, 1, ""},
        planCase{"the_same_check_to_the_second", withCheck(link("https://b.example/", 2), 1593781387000, "ok"), 0, 0, 0,
                 0, 1, ""},
        planCase{"another_check", withCheck(link("https://b.example/", 2), 1593781387000, "dns"), 0, 0, 1, 0, 0,
                 "update link https://b.example/: check"},
        planCase{"another_address_never_printed", withEmail(link("https://b.example/", 2), "new@b.example"), 0, 0, 0, 1,
                 0, "update link https://b.example/: email"},
        planCase{"fields_and_check", withCheck(link("https://b.example/", 3), 1593781400000, "ok"), 0, 1, 1, 0, 0,
                 "update link https://b.example/: status, check"},
        planCase{"a_new_link_takes_both_along",
                 withEmail(withCheck(link("https://c.example/", 1), 1593781400000, "ok"), "c@c.example"), 1, 0, 0, 0, 0,
                 "add link https://c.example/ (status 1, with its check, with a contact address)"}),
    [](const testing::TestParamInfo<planCase>& info) { return info.param.name; });

}  // namespace
