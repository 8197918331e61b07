/*
 * Checks that HasTrailingSlashVariant answers true exactly for paths that become a registered
 * route when one trailing slash is added or removed.
 */
#include <gtest/gtest.h>

#include "web/route_table.hpp"

namespace web {
namespace {

TEST(RouteTableTest, PathsOneTrailingSlashAwayFromARoute) {
  RouteTable table;
  for (const char* path : {"/api/admin/", "/api/friendship/list/", "/api/tag/list"}) {
    ASSERT_TRUE(table.Add(path, {}));
  }
  struct Case {
    const char* path;
    bool variant;
  };
  // With "/api/admin/" registered, "/api/admin" gains one slash and matches, while "/api/admin///"
  // would have to lose two.
  const Case cases[] = {
      {"/api/admin", true},           {"/api/admin//", true},  // removing its trailing "/" gives the route
      {"/api/friendship/list", true}, {"/api/friendship/list//", true}, {"/api/tag/list/", true},
      {"/api/admin///", false},       {"/api/tag/list//", false},       {"/api/tag", false},
      {"/api/admin/", false},  // the route itself
  };
  for (const auto& c : cases) EXPECT_EQ(table.HasTrailingSlashVariant(c.path), c.variant) << c.path;
}

}  // namespace
}  // namespace web
