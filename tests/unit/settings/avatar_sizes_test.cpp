// The list of avatar sizes: ascending and distinct, or refused whole.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/avatars_section.hpp"

namespace {

struct sizesCase {
  const char* label;
  std::string list;
  std::vector<int> sizes;  // empty: refused
};

class AvatarSizesTest : public ::testing::TestWithParam<sizesCase> {};

// The whole vector is compared, so order and repeats count: "64,64,32" must give {32, 64}.
TEST_P(AvatarSizesTest, ReadsTheList) { EXPECT_EQ(settings::AvatarSizes(GetParam().list), GetParam().sizes); }

// Both limits are tried from each side: 16 and 512 pass, 15 and 513 do not. One bad item empties
// the result, as in "15,64", though 64 is in range. The labels become test names, so they must
// stay unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lists, AvatarSizesTest,
    ::testing::Values(sizesCase{"Default", "64,128", {64, 128}}, sizesCase{"Blanks", " 128 , 64 ", {64, 128}},
                      sizesCase{"Repeated", "64,64,32", {32, 64}}, sizesCase{"Bounds", "16,512", {16, 512}},
                      sizesCase{"Four", "16,32,64,128", {16, 32, 64, 128}}, sizesCase{"Five", "16,32,64,128,256", {}},
                      sizesCase{"TooSmall", "15,64", {}}, sizesCase{"TooLarge", "64,513", {}},
                      sizesCase{"Empty", "", {}}, sizesCase{"EmptyItem", "64,,128", {}},
                      sizesCase{"TrailingComma", "64,", {}}, sizesCase{"NotANumber", "64px", {}},
                      sizesCase{"Negative", "-64", {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
