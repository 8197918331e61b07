/*
 * Checks the lookup of one query parameter and the matching of an If-None-Match field against an
 * entity tag. Both are tables of parameterized cases, each row a test of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "web/conditional.hpp"
#include "web/query.hpp"

namespace {

struct queryCase {
  const char* query;
  const char* name;
  // True once the name is found, even with no "=" after it or with a value that cannot be decoded.
  bool present;
  // False only for a value with a broken escape, such as "%zz" or "%4". A missing parameter counts
  // as valid, with an empty value.
  bool valid;
  const char* value;
};

class QueryParamCases : public testing::TestWithParam<queryCase> {};

// Names match whole and by case, so "formats" and "Group" are passed over. Of two equal names the
// first wins: "format=theme&format=opml" gives "theme".
TEST_P(QueryParamCases, FirstOfItsNameDecoded) {
  const queryCase& c = GetParam();
  const web::QueryParam param = web::FindQueryParam(c.query, c.name);
  EXPECT_EQ(param.present, c.present);
  EXPECT_EQ(param.valid, c.valid);
  if (c.valid) EXPECT_EQ(param.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryParamCases,
    testing::Values(queryCase{"", "format", false, true, ""}, queryCase{"format=opml", "format", true, true, "opml"},
                    queryCase{"_=1&format=theme&format=opml", "format", true, true, "theme"},
                    queryCase{"formats=x&format", "format", true, true, ""},
                    queryCase{"group=a+b%20c%2B", "group", true, true, "a b c+"},
                    queryCase{"group=%E7%8C%AB", "group", true, true, "\xE7\x8C\xAB"},
                    queryCase{"group=%zz", "group", true, false, ""}, queryCase{"group=%4", "group", true, false, ""},
                    queryCase{"Group=x", "group", false, true, ""}, queryCase{"&&n=3&", "n", true, true, "3"}));

struct matchCase {
  const char* field;
  bool hits;
};

class IfNoneMatchCases : public testing::TestWithParam<matchCase> {};

// The tag compared with is "abc", quotes included, so a bare abc does not hit. A comma inside
// quotes separates nothing, "*" hits only when alone, and junk between tags spoils the list.
TEST_P(IfNoneMatchCases, WeakComparisonOfTheList) {
  EXPECT_EQ(web::IfNoneMatchHits(GetParam().field, "\"abc\""), GetParam().hits) << GetParam().field;
}

INSTANTIATE_TEST_SUITE_P(Cases, IfNoneMatchCases,
                         testing::Values(matchCase{"\"abc\"", true}, matchCase{" * ", true},
                                         matchCase{"W/\"abc\"", true}, matchCase{"\"x\", \"abc\"", true},
                                         matchCase{"\"a,b\",\"abc\"", true}, matchCase{"", false},
                                         matchCase{"abc", false}, matchCase{"\"abcd\"", false},
                                         matchCase{"\"ab", false}, matchCase{"*, \"x\"", false},
                                         matchCase{"\"x\" junk \"abc\"", false}));

}  // namespace
