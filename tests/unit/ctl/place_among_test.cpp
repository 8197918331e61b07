// Placing items among kept ones: each at its position, ties in their order,
// none last, and placing again in the result changes nothing.

#include "ctl/place_among.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Items = std::vector<char>;

struct placeCase {
  std::string name;
  Items kept;
  std::vector<ctl::Placed<char>> placed;
  Items order;
};

void PrintTo(const placeCase& c, std::ostream* out) { *out << c.name; }

class PlaceAmongTest : public testing::TestWithParam<placeCase> {};

TEST_P(PlaceAmongTest, PutsEachAtItsPlace) {
  const placeCase& c = GetParam();
  const Items order = ctl::PlaceAmong(c.kept, c.placed);
  EXPECT_EQ(order, c.order);
  // The kept ones of the result, in its order, with the same placed ones.
  Items kept;
  std::copy_if(order.begin(), order.end(), std::back_inserter(kept), [&](char item) {
    return std::none_of(c.placed.begin(), c.placed.end(), [&](const auto& p) { return p.item == item; });
  });
  EXPECT_EQ(ctl::PlaceAmong(kept, c.placed), order) << "placed again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceAmongTest,
    testing::Values(
        placeCase{"a_whole_list_comes_first_as_it_was", {'x', 'y'}, {{'a', 0}, {'b', 1}}, {'a', 'b', 'x', 'y'}},
        placeCase{"between_kept_ones", {'x', 'y', 'z'}, {{'a', 1}}, {'x', 'a', 'y', 'z'}},
        placeCase{"by_position_whatever_their_order", {'x', 'y'}, {{'b', 2}, {'a', 0}}, {'a', 'x', 'b', 'y'}},
        placeCase{"ties_keep_their_order", {'x'}, {{'a', 0}, {'b', 0}, {'c', 0}}, {'a', 'b', 'c', 'x'}},
        placeCase{"past_the_end_is_the_end", {'x'}, {{'a', 7}, {'b', 3}}, {'x', 'b', 'a'}},
        placeCase{"none_is_last", {'x', 'y'}, {{'a', std::nullopt}, {'b', 0}}, {'b', 'x', 'y', 'a'}},
        placeCase{"nothing_kept", {}, {{'b', 1}, {'a', 0}}, {'a', 'b'}},
        placeCase{"nothing_placed", {'x', 'y'}, {}, {'x', 'y'}}),
    [](const testing::TestParamInfo<placeCase>& info) { return info.param.name; });

}  // namespace
