/*
 * Compares the text from json::WriteString, json::Write and json::Encode with whole expected
 * strings, so member order and the absence of spaces are checked along with the values. The local
 * records nest in one another, from Header and Tag up to TagList, and several tests share them.
 * Their Fields() decides the keys, the order and whether an empty optional is written. The text of
 * an instant depends on the local time zone, so the tests that expect a certain time set the zone
 * before they encode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <string>
#include <vector>

#include "core/instant.hpp"
#include "json/writer.hpp"
#include "json_shapes.hpp"
#include "../support/zone_guard.hpp"

namespace {

using testsupport::ZoneGuard;

TEST(JsonWriteString, EscapesExactlyTheCharactersThatNeedIt) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Some literals are split, as in "a\xFF" "b", because a hex escape would otherwise take the
  // following b as another digit. The explicit length 7 keeps the text that begins with NUL from
  // ending there.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain / text", R"("plain / text")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\x01\x08\x0B\x0C\x1B\x1F", 7), R"("\u0000\u0001\u0008\u000b\u000c\u001b\u001f")"},
      {"\x7F", "\"\x7F\""},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\xE2\x80\xA7\xE2\x80\xAA", "\"\xE2\x80\xA7\xE2\x80\xAA\""},  // neighbours stay raw
      {"参数错误 é 😀 \xF4\x8F\xBF\xBF", "\"参数错误 é 😀 \xF4\x8F\xBF\xBF\""},
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\x80\xBF", R"("\ufffd\ufffd")"},
      {"\xC0\x80", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xE2\x80", R"("\ufffd\ufffd")"},  // a cut-short U+2028
      {"\xF0\x9F\x98"
       "a",
       R"("\ufffd\ufffd\ufffda")"},
  };
  for (const Case& c : cases) {
    // Starts with text already in place to show that WriteString appends and does not overwrite.
    std::string out = "x";
    json::WriteString(out, c.text);
    EXPECT_EQ("x" + c.json, out) << "text: " << c.text;
  }
}

// UINT64_MAX lies beyond the signed range and would come out as -1 if it went through int64.
TEST(JsonWrite, Integers) {
  EXPECT_EQ("0", json::Encode(std::int64_t{0}));
  EXPECT_EQ("-42", json::Encode(std::int64_t{-42}));
  EXPECT_EQ("9223372036854775807", json::Encode(INT64_MAX));
  EXPECT_EQ("-9223372036854775808", json::Encode(INT64_MIN));
  EXPECT_EQ("18446744073709551615", json::Encode(UINT64_MAX));
  EXPECT_EQ("-7", json::Encode(-7));
}

// The records in these tests need no operator==, since only their text is compared.
struct Header {
  std::int64_t code = 0;
  std::string msg;
  static constexpr auto Fields() {
    return std::tuple{core::Member("code", &Header::code), core::Member("msg", &Header::msg)};
  }
};

// Fields declared with core::Column are written like ordinary members, under the given key:
// createTime appears as create_time.
struct Tag {
  std::int64_t id = 0;
  std::string name;
  core::Instant createTime;
  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &Tag::id, "id"), core::Column("name", &Tag::name, "name"),
                      core::Column("create_time", &Tag::createTime, "create_time")};
  }
};

// An embedded record adds no object of its own: the members of tag stand beside article_total, in
// the place where Embedded is listed.
struct TagInfo {
  Tag tag;
  std::int64_t articleTotal = 0;
  static constexpr auto Fields() {
    return std::tuple{core::Embedded(&TagInfo::tag), core::Member("article_total", &TagInfo::articleTotal)};
  }
};

struct TagList {
  Header header;
  std::int64_t total = 0;
  std::vector<TagInfo> tags;
  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &TagList::header), core::Member("total", &TagList::total),
                      core::Member("tags", &TagList::tags)};
  }
};

TEST(JsonWrite, RecordsListsAndIncludedRecords) {
  EXPECT_EQ(R"({"code":400,"msg":"参数错误"})", json::Encode(Header{400, "参数错误"}));
  EXPECT_EQ(R"({"code":0,"msg":""})", json::Encode(Header{}));
  EXPECT_EQ("{}", json::Encode(shapes::NoFields{}));
  // An empty list is written as [], not as null and not left out.
  EXPECT_EQ(R"({"header":{"code":200,"msg":"ok"},"total":0,"tags":[]})", json::Encode(TagList{{200, "ok"}, 0, {}}));
  EXPECT_EQ("[]", json::Encode(std::vector<Header>{}));
  EXPECT_EQ(R"([1,-2])", json::Encode(std::vector<std::int64_t>{1, -2}));
  EXPECT_EQ(R"(["a","\u003c"])", json::Encode(std::vector<std::string>{"a", "<"}));

  // The second site is a default one and still writes its four keys with empty strings; plain
  // members are never dropped for being empty.
  shapes::Nested nested;
  nested.head = {1, 2};
  nested.named.name = "n";
  nested.sites = {{"a", "b", "c", "d"}, {}};
  EXPECT_EQ(R"({"head":{"id":1,"result":2},"name":"n","total":0,"sites":[)"
            R"({"siteName":"a","siteLink":"b","imgLink":"c","intro":"d"},)"
            R"({"siteName":"","siteLink":"","imgLink":"","intro":""}]})",
            json::Encode(nested));

  std::string out = "prefix";
  json::Write(out, Header{1, "x"});
  EXPECT_EQ(R"(prefix{"code":1,"msg":"x"})", out);
}

// A list rendered beforehand reads exactly as the list written in place.
TEST(JsonWrite, RenderedTextGoesInAsItIs) {
  // Has the same keys in the same order as TagList, but its tags are text already encoded.
  struct RenderedList {
    Header header;
    std::int64_t total = 0;
    json::Rendered tags;
    static constexpr auto Fields() {
      return std::tuple{core::Member("header", &RenderedList::header), core::Member("total", &RenderedList::total),
                        core::Member("tags", &RenderedList::tags)};
    }
  };
  const std::vector<TagInfo> tags{{{1, "a", {}}, 10}, {{2, "<", {}}, 0}};
  const RenderedList rendered{{200, "ok"}, 2, {json::Encode(tags)}};
  EXPECT_EQ(json::Encode(TagList{{200, "ok"}, 2, tags}), json::Encode(rendered));
}

// Optional values declared with core::Member keep their key while empty and are written as null.
struct Checked {
  std::optional<bool> backlink;
  std::optional<std::string> image;
  std::optional<Header> header;
  bool seen = false;

  static constexpr auto Fields() {
    return std::tuple{core::Member("backlink", &Checked::backlink), core::Member("image", &Checked::image),
                      core::Member("header", &Checked::header), core::Member("seen", &Checked::seen)};
  }
};

TEST(JsonWrite, BooleansNullAndOptionalValues) {
  EXPECT_EQ("true", json::Encode(true));
  EXPECT_EQ("false", json::Encode(false));
  EXPECT_EQ("null", json::Encode(nullptr));
  EXPECT_EQ("null", json::Encode(std::optional<std::int64_t>{}));
  // Whether a value is present decides, not whether it is zero: an optional holding 0 is written
  // as 0.
  EXPECT_EQ("0", json::Encode(std::optional<std::int64_t>{0}));
  EXPECT_EQ(R"({"backlink":null,"image":null,"header":null,"seen":false})", json::Encode(Checked{}));
  EXPECT_EQ(R"({"backlink":false,"image":"not_image","header":{"code":1,"msg":"\u003c"},"seen":true})",
            json::Encode(Checked{false, "not_image", Header{1, "<"}, true}));
  EXPECT_EQ(R"([true,null,false])", json::Encode(std::vector<std::optional<bool>>{true, std::nullopt, false}));
}

// Fields() lists email before id, so the written order differs from the order of the struct's
// members, which the braces in the test follow.
struct Sparse {
  std::int64_t id = 0;
  std::optional<std::string> email;
  std::optional<Header> check;

  static constexpr auto Fields() {
    return std::tuple{core::OptionalMember("email", &Sparse::email), core::Member("id", &Sparse::id),
                      core::OptionalMember("check", &Sparse::check)};
  }
};

// With email empty, id becomes the first member written and must not be preceded by a comma. An
// email that is present but blank is still written.
TEST(JsonWrite, OptionalMembersAreLeftOutWhileEmpty) {
  EXPECT_EQ(R"({"id":0})", json::Encode(Sparse{}));
  EXPECT_EQ(R"({"email":"","id":1})", json::Encode(Sparse{1, "", std::nullopt}));
  EXPECT_EQ(R"({"id":2,"check":{"code":3,"msg":""}})", json::Encode(Sparse{2, std::nullopt, Header{3, ""}}));
}

// The fraction loses its trailing zeros: 250'000'000 ns is written as .25 and 1 ns as .000000001.
// A default instant is written as year 1 in UTC, also when the zone is +08:00.
TEST(JsonWrite, InstantsInTheLocalZone) {
  struct Case {
    const char* zone;
    core::Instant at;
    std::string json;
  };
  // POSIX zone strings count westward, so <+08>-8 is eight hours ahead of UTC: 1593781387 + 28800
  // = 1593810187, the same clock time as the UTC rows. At -03:30 that instant, 13:03:07 UTC, reads
  // 09:33:07.
  const std::vector<Case> cases = {
      {"UTC0", core::Instant{}, R"("0001-01-01T00:00:00Z")"},
      {"<+08>-8", core::Instant{}, R"("0001-01-01T00:00:00Z")"},
      {"UTC0", {1593810187, 0}, R"("2020-07-03T21:03:07Z")"},
      {"UTC0", {1593810187, 250'000'000}, R"("2020-07-03T21:03:07.25Z")"},
      {"UTC0", {1593810187, 1}, R"("2020-07-03T21:03:07.000000001Z")"},
      {"<+08>-8", {1593781387, 0}, R"("2020-07-03T21:03:07+08:00")"},
      {"<-0330>3:30", {1593781387, 500'000'000}, R"("2020-07-03T09:33:07.5-03:30")"},
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(c.json, json::Encode(c.at)) << "zone " << c.zone;
  }
  ZoneGuard zone("<+08>-8");
  TagList list;
  list.header = {200, "ok"};
  list.total = 1;
  list.tags.push_back(TagInfo{Tag{7, "go", {1593781387, 0}}, 10});
  EXPECT_EQ(R"({"header":{"code":200,"msg":"ok"},"total":1,"tags":[)"
            R"({"id":7,"name":"go","create_time":"2020-07-03T21:03:07+08:00","article_total":10}]})",
            json::Encode(list));
}

}  // namespace
