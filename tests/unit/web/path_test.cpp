/*
 * Checks how request paths are joined, how a request target is split into path and query, and how
 * the address of a redirect is built. Each test holds a table of inputs with the wanted result and
 * runs one function over every row. The rows share no state, so one can be added or moved freely.
 * A failed check prints the row's inputs, as the rows have no names.
 */
#include <gtest/gtest.h>

#include "web/path.hpp"

namespace web {
namespace {

TEST(PathTest, JoinsBaseAndRelativePaths) {
  struct Case {
    const char* base;
    // A leading slash here does not restart at the root: "/list" on "/api/tag" gives
    // "/api/tag/list". A trailing slash is kept in the result.
    const char* relative;
    const char* want;
  };
  const Case cases[] = {
      {"/", "api/admin", "/api/admin"},
      {"/api/admin", "/", "/api/admin/"},
      {"/api/friendship", "list/", "/api/friendship/list/"},
      {"/api/tag", "/list", "/api/tag/list"},
      {"/api/tag", "", "/api/tag"},
      {"/", "", "/"},
      {"/", "/", "/"},
      {"/api", "a//b/./c/../d", "/api/a/b/d"},
      {"/api", "..", "/"},
      {"/api", "../../x/", "/x/"},
      {"/a", "b//", "/a/b/"},
  };
  for (const auto& c : cases) {
    // Dot segments are resolved after joining and cannot climb above the root: "/api" with
    // "../../x/" drops "api", stays at "/" for the second "..", and ends as "/x/".
    EXPECT_EQ(JoinPaths(c.base, c.relative), c.want) << c.base << " + " << c.relative;
  }
}

TEST(PathTest, SplitsTargetAndDecodesPath) {
  struct Case {
    const char* target;
    bool ok;
    const char* path;
    // Stays as sent, still encoded: "y=%20" is not decoded here, while the path's "%61" becomes
    // "a".
    const char* query;
  };
  const Case cases[] = {
      {"/api/tag/list?x=1&y=%20", true, "/api/tag/list", "x=1&y=%20"},
      {"/api/%61dmin/", true, "/api/admin/", ""},
      {"/a%2Fb", true, "/a/b", ""},
      {"/a+b", true, "/a+b", ""},
      {"/a?", true, "/a", ""},
      {"http://example.test/x?q", true, "/x", "q"},
      {"/a%zz", false, "", ""},
      {"/a%4", false, "", ""},
      {"/a%", false, "", ""},
  };
  for (const auto& c : cases) {
    std::string path, query;
    EXPECT_EQ(SplitTarget(c.target, path, query), c.ok) << c.target;
    // After a failed split the outputs are not looked at, so the empty strings in those rows are
    // only fillers.
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.target;
      EXPECT_EQ(query, c.query) << c.target;
    }
  }
}

// The result has the path's trailing slash flipped: "/api/admin" gains one and "/api/tag/list/"
// loses it. Runs of slashes in the prefix are reduced to one, since a browser reads a location
// that starts with "//" as naming another host.
TEST(PathTest, RedirectLocation) {
  struct Case {
    const char* path;
    const char* prefix;
    // Given without its "?", which the result has only when this is not empty.
    const char* query;
    const char* want;
  };
  const Case cases[] = {
      {"/api/admin", "", "", "/api/admin/"},
      {"/api/friendship/list", "", "", "/api/friendship/list/"},
      {"/api/tag/list/", "", "", "/api/tag/list"},
      {"/api/admin", "", "x=1&y=2", "/api/admin/?x=1&y=2"},
      {"/api/admin", "/blog", "", "/blog/api/admin/"},
      {"/api/tag/list/", "/blog/", "a=b", "/blog/api/tag/list?a=b"},
      {"/api/admin", ".", "", "/api/admin/"},
      {"/api/admin", "//evil.test//", "", "/evil.test/api/admin/"},
      {"/api/admin", "/a/../..", "", "/api/admin/"},
      // Control characters never reach the header value.
      {"/a\r\nSet-Cookie: x", "", "", "/a%0D%0ASet-Cookie:%20x/"},
      {"/api/admin", "", "q=\r\x7f", "/api/admin/?q=%0D%7F"},
      // A prefix that could lead off this host is ignored: backslashes (read
      // as "/"), control characters, a scheme (':' before any '/').
      {"/api/admin", "\\\\evil.example", "", "/api/admin/"},
      {"/api/admin", "/a\\b", "x=1", "/api/admin/?x=1"},
      {"/api/admin", "/p\n", "", "/api/admin/"},
      {"/api/admin", "/p\x7f", "", "/api/admin/"},
      {"/api/admin", "/p\t", "", "/api/admin/"},
      {"/api/admin", "javascript:alert(1)", "", "/api/admin/"},
      {"/api/admin", "http://evil.example", "", "/api/admin/"},
      {"/api/admin", "evil.example:80", "", "/api/admin/"},
      // A ':' after a '/' is part of a path; no leading '/' keeps the plain join.
      {"/api/admin", "/a:b", "", "/a:b/api/admin/"},
      {"/api/admin", "blog", "", "blog/api/admin/"},
      {"/api/admin", "//d//e//", "", "/d/e/api/admin/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RedirectLocation(c.path, c.prefix, c.query), c.want) << c.path << " | " << c.prefix;
  }
}

}  // namespace
}  // namespace web
