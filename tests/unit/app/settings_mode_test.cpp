/*
 * Checks which file modes settings::ModeProblem objects to, given the file's group and the
 * server's group. The function returns a text, and an empty one means that the mode is acceptable.
 */
#include "settings/file_mode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cases need only two unequal groups, one that the server runs as and one that it does not.
constexpr gid_t kServerGroup = 120;
constexpr gid_t kOtherGroup = 5;

struct modeCase {
  std::string name;
  unsigned mode;
  gid_t fileGroup;
  bool problem;
};

class ModeProblemTest : public testing::TestWithParam<modeCase> {};

TEST_P(ModeProblemTest, OnlyOthersOrAForeignGroupMayNotRead) {
  const modeCase& c = GetParam();
  EXPECT_EQ(!settings::ModeProblem(c.mode, c.fileGroup, kServerGroup).empty(), c.problem);
}

// Mode 0640 passes with group 120 but not with group 5, while 0600 passes with group 5 because the
// group has no read bit there. The last case has the regular-file bits that stat puts into st_mode
// above the permissions.
INSTANTIATE_TEST_SUITE_P(Modes, ModeProblemTest,
                         testing::Values(modeCase{"OwnerOnly", 0600, kOtherGroup, false},
                                         modeCase{"GroupIsTheServers", 0640, kServerGroup, false},
                                         modeCase{"GroupIsAnother", 0640, kOtherGroup, true},
                                         modeCase{"OthersMayRead", 0604, kServerGroup, true},
                                         modeCase{"WorldReadable", 0644, kServerGroup, true},
                                         modeCase{"FileTypeBitsIgnored", 0100600, kOtherGroup, false}),
                         [](const testing::TestParamInfo<modeCase>& info) { return info.param.name; });

}  // namespace
