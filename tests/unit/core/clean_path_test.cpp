// Lexical path cleaning, shared by the route paths and redirects of the web
// engine and by the settings file's location.

#include <gtest/gtest.h>

#include "core/clean_path.hpp"

namespace {

TEST(CleanPathTest, CleansLexically) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"//a//b/", "/a/b"},
      {"/a//b///c", "/a/b/c"},
      {"/a/b/", "/a/b"},
      {"a/./b", "a/b"},
      {"/a/./b/.", "/a/b"},
      {"./", "."},
      {"./a/", "a"},
      {"/a/b/../c/.", "/a/c"},
      {"/..", "/"},
      {"/../../x", "/x"},
      {"/a/../..", "/"},
      {"/a/b/../../../c/./d/", "/c/d"},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../x", "../../x"},
      {"/src/dao/../../secret.ini", "/secret.ini"},
      {"/a/b/src/dao/../../secret.ini", "/a/b/secret.ini"},
      {"/a/..b/c", "/a/..b/c"},
      {"/a/.../c", "/a/.../c"},
  };
  for (const auto& c : cases) EXPECT_EQ(core::CleanPath(c.in), c.want) << '"' << c.in << '"';
}

}  // namespace
