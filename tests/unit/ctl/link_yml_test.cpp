// The reading of a theme's link list: text that is not UTF-8 is refused.

#include "ctl/link_yml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkYmlTest, RefusesAnEntryWhoseTextIsNotUtf8) {
  // A list saved in Latin-1: the second entry's name and link hold 0xE9.
  const std::string text =
      "- class_name: Friends\n"
      "  link_list:\n"
      "    - name: Alpha\n"
      "      link: https://a.example/\n"
      "    - name: Caf\xE9\n"
      "      link: https://caf\xE9.example/\n";
  message::ExportDocument document;
  ctl::Findings refusals;
  EXPECT_FALSE(ctl::ReadLinkYml(text, document, refusals));
  EXPECT_EQ(refusals,
            (ctl::Findings{"group 1 entry 2: name is not UTF-8 text", "group 1 entry 2: link is not UTF-8 text"}));
  ASSERT_EQ(document.Links.size(), 1u);
  EXPECT_EQ(document.Links[0].SiteName, "Alpha");
}

}  // namespace
