// The reading of a theme's link list: text that is not UTF-8 is refused, a
// broken file is named by the line an editor shows, and a refused entry by
// its group and entry.

#include "ctl/link_yml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each \xE9 escape ends at the character after it, a backslash or a dot; a hex digit there would
// be read as part of the escape and change the byte.
TEST(LinkYmlTest, RefusesAnEntryWhoseTextIsNotUtf8) {
  // A list saved in Latin-1: the second entry's name and link hold 0xE9.
  const std::string text =
      "- class_name: Friends\n"
      "  link_list:\n"
      "    - name: Alpha\n"
      "      link: https://a.example/\n"
      "    - name: Caf\xE9\n"
      "      link: https://caf\xE9.example/\n";
  ctl::LinkYml list;
  ctl::Findings refusals;
  EXPECT_FALSE(ctl::ReadLinkYml(text, list, refusals));
  // Both texts of the entry are reported, not just the first one found, and groups and entries are
  // counted from 1.
  EXPECT_EQ(refusals,
            (ctl::Findings{"group 1 entry 2: name is not UTF-8 text", "group 1 entry 2: link is not UTF-8 text"}));
  // The false result does not empty the list: Alpha, read before the refused entry, is still in
  // it, so a caller has to go by the result and not by what the list holds.
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].link.SiteName, "Alpha");
}

struct brokenCase {
  std::string name;
  std::string text;
  std::string refusal;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const brokenCase& c, std::ostream* out) { *out << c.name; }

class LinkYmlBroken : public testing::TestWithParam<brokenCase> {};

TEST_P(LinkYmlBroken, NamesTheLineAsAnEditorCounts) {
  ctl::LinkYml list;
  ctl::Findings refusals;
  EXPECT_FALSE(ctl::ReadLinkYml(GetParam().text, list, refusals));
  // The comparison is of the whole list, so a second finding for the same broken file would fail
  // it too.
  EXPECT_EQ(refusals, ctl::Findings{GetParam().refusal});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkYmlBroken,
    testing::Values(
        brokenCase{"flow_list_on_the_first_line", "- [unclosed\n",
                   "the file is no YAML: the [ list that starts on line 1 is left open (end of sequence flow not "
                   "found)"},
        brokenCase{"flow_list_found_open_lines_later", "- class_name: x\n  link_list: [a,\n    b\n\n",
                   "the file is no YAML: the [ list that starts on line 2 is left open (end of sequence flow not "
                   "found)"},
        brokenCase{"inner_flow_mapping", "\n\n- link_list:\n    - {name: x, link: [a, b]\n",
                   "the file is no YAML: the { mapping that starts on line 4 is left open (end of map flow not "
                   "found)"},
        brokenCase{"block_list_badly_indented", "- a: 1\n  b: 2\n c: 3\n",
                   "the file is no YAML: the list that starts on line 1 is left open (end of sequence not found)"},
        brokenCase{"where_it_stopped", "- link_list: x: y\n",
                   "the file is no YAML: the parser stopped on line 1: illegal map value"},
        brokenCase{"unknown_anchor_on_line_two", "- name: x\n  link: *nope\n",
                   "the file is no YAML: the parser stopped on line 2: the referenced anchor is not defined"}),
    [](const testing::TestParamInfo<brokenCase>& info) { return info.param.name; });

TEST(LinkYmlTest, ARefusedEntryIsNamedByGroupEntryNameAndLink) {
  const std::string text =
      "- link_list:\n"
      "    - name: ok\n"
      "      link: https://x.example/\n"
      "- link_list:\n"
      "    - name: \"forged\\nrefused: line \\e[31m\"\n"
      "      link: javascript:alert(1)\n";
  ctl::LinkYml list;
  ctl::Findings refusals;
  // Reading judges only form: the escapes and the javascript: link are good YAML and good UTF-8,
  // so the refusal has to come from CheckLinkYml.
  ASSERT_TRUE(ctl::ReadLinkYml(text, list, refusals));
  ctl::ImportRows rows;
  EXPECT_FALSE(ctl::CheckLinkYml(list, rows, refusals));
  EXPECT_EQ(refusals, ctl::Findings{"group 2 entry 1 (\"forged\\nrefused: line \\u001b[31m\", "
                                    "\"javascript:alert(1)\"): refused as an application would be (unsafe link)"});
}

// The groups' own values are judged only where the groups are kept: a list
// whose class_name is no text still imports its links without them.
TEST(LinkYmlTest, AGroupIsRefusedOnlyWhereTheGroupsAreKept) {
  const std::string text =
      "- class_name: [a, b]\n"
      "  link_list:\n"
      "    - {name: A, link: https://a.example/}\n"
      "- class_name: Tools\n"
      "  link_list:\n"
      "- class_name: Tools\n";
  ctl::LinkYml list;
  ctl::Findings refusals;
  ASSERT_TRUE(ctl::ReadLinkYml(text, list, refusals));
  ctl::ImportRows rows;
  ASSERT_TRUE(ctl::CheckLinkYml(list, rows, refusals));
  EXPECT_TRUE(refusals.empty());
  // The refusals were just found empty, so the list below is PlaceLinkYml's alone. Of two groups
  // with one class_name the later is refused and points to the earlier: group 3 names group 2.
  EXPECT_FALSE(ctl::PlaceLinkYml(list, rows, refusals));
  EXPECT_EQ(refusals,
            (ctl::Findings{"group 1: class_name is not a text", "group 3 (\"Tools\"): the class_name of group 2 too"}));
}

}  // namespace
