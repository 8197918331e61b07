/*
 * Runs json::Decode over tables of inputs, where a row gives the text, whether the decode must
 * succeed and the record it must leave. RunCases decodes into a copy of the row's start record, so
 * a row can show both what a decode writes and what it leaves alone. The records come from
 * json_shapes.hpp or are local structs whose Fields() names their members for the decoder. The
 * last tests build nested input with Repeat to reach depths too long to write out, and one
 * compares a list read whole with the same list read element by element.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json_shapes.hpp"
#include "print.hpp"

namespace {

using shapes::Ids;
using shapes::Name;
using shapes::Nested;
using shapes::NoFields;
using shapes::Site;

constexpr bool kOk = true;
constexpr bool kFails = false;

// Rows fill the members by position, so the order here is part of every table. A row that stops
// after ok gets a default expected record and a default start: {"{}", kOk} expects a decode to
// change nothing in an empty record.
template <class R>
struct Case {
  std::string input;
  bool ok;
  R expected{};  // checked only when the decode succeeds
  R start{};     // the record before decoding
};

// R has to be named at the call, since it can't be deduced from a braced list of rows.
template <class R>
void RunCases(const std::vector<Case<R>>& cases) {
  for (const Case<R>& c : cases) {
    // Adds the input to any failure reported in this turn of the loop; the rows share the same
    // EXPECT lines and could not be told apart otherwise.
    SCOPED_TRACE("input: " + c.input);
    R record = c.start;
    const core::Error error = json::Decode(c.input, record);
    // An error converts to true, so !error means success. When a row expected to succeed fails,
    // the message is shown here and the comparison below is skipped, as the record would say
    // nothing more.
    EXPECT_EQ(c.ok, !error) << error.Message();
    if (c.ok && !error) {
      EXPECT_EQ(c.expected, record);
    }
  }
}

// Reserves the final size first, so that a string of a million copies is built without growing
// step by step. Zero times gives an empty string.
std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Reading stops at the end of the first value, so {"id":5}garbage still gives 5 and nullxyz counts
// as null. A top-level null succeeds and leaves the record at its start value, {7, 8}. Space, tab,
// CR and LF may come first, but a byte order mark or a form feed may not.
TEST(JsonDecode, TopLevelValueAndTrailingBytes) {
  const Ids seven{7, 8};
  RunCases<Ids>({
      {"{}", kOk, {}},
      {" \t\r\n{\"id\":5} ", kOk, {5, 0}},
      {"{\"id\":5}garbage", kOk, {5, 0}},
      {"{\"id\":5}}}[[\"", kOk, {5, 0}},
      {"null", kOk, seven, seven},
      {"nullxyz", kOk, seven, seven},
      {"  null", kOk, seven, seven},
      {"", kFails},
      {" \t\r\n", kFails},
      {"\xEF\xBB\xBF{}", kFails},
      {"\f{}", kFails},
      {"[]", kFails},
      {"[{\"id\":5}]", kFails},
      {"\"x\"", kFails},
      {"5", kFails},
      {"-1", kFails},
      {"true", kFails},
      {"false", kFails},
      {"nul", kFails},
      {"Null", kFails},
  });
}

// Members that the record doesn't have are skipped, but their text must still be well formed:
// "extra":[1,] fails even though id was already read.
TEST(JsonDecode, MalformedOrCutShortObjects) {
  RunCases<Ids>({
      {"{", kFails},
      {"{\"id\"", kFails},
      {"{\"id\":", kFails},
      {"{\"id\":5", kFails},
      {"{\"id\":5,", kFails},
      {"{\"id\":5,}", kFails},
      {"{,}", kFails},
      {"{\"id\" 5}", kFails},
      {"{\"id\":5 \"result\":1}", kFails},
      {"{'id':5}", kFails},
      {"{id:5}", kFails},
      {"{\"id\":5]", kFails},
      {"{\"i", kFails},
      {"{\"id\":5,\"extra\":}", kFails},
      {"{\"id\":5,\"extra\":[1,]}", kFails},
      {"{\"id\":5,\"extra\":[1 2]}", kFails},
      {"{\"id\":5,\"extra\":{\"a\"}}", kFails},
      {"{\"id\":5,\"extra\":{1:2}}", kFails},
      {"{\"id\":5,\"extra\":tru}", kFails},
      {"{\"id\":5,\"extra\":nulls}", kFails},
      {"{\"id\":5,\"extra\":[}", kFails},
      // A type mismatch does not excuse malformed text after it.
      {"{\"id\":\"5\",\"result\":}", kFails},
  });
}

TEST(JsonDecode, KeysSelectFieldsExactlyThenByCaseFolding) {
  RunCases<Ids>({
      {"{\"ID\":5}", kOk, {5, 0}},
      {"{\"Id\":5}", kOk, {5, 0}},
      {"{\"iD\":5}", kOk, {5, 0}},
      {"{\"RESULT\":3,\"rEsUlT\":4}", kOk, {0, 4}},
      {"{\"\\u0069d\":5}", kOk, {5, 0}},
      {"{\"i\\u0044\":5}", kOk, {5, 0}},
      {"{\"id \":5}", kOk, {}},
      {"{\"ids\":5,\"i\":6,\"\":7}", kOk, {}},
      {"{\"\xFFid\":5}", kOk, {}},
  });
  // Two characters outside ASCII fold onto ASCII letters: the long s onto s and the Kelvin sign
  // onto k, whether written raw or as an escape. In the last row INTRO overwrites x with y, and
  // the null after it leaves y in place.
  RunCases<Site>({
      {"{\"\xC5\xBFiteName\":\"a\"}", kOk, {"a", "", "", ""}},  // U+017F long s
      {"{\"\\u017fITENAME\":\"a\"}", kOk, {"a", "", "", ""}},
      {"{\"siteLin\xE2\x84\xAA\":\"b\"}", kOk, {"", "b", "", ""}},  // U+212A Kelvin sign
      {"{\"SITELIN\\u212a\":\"b\"}", kOk, {"", "b", "", ""}},
      // Other look-alikes do not fold onto ASCII letters.
      {"{\"\xC4\xB0ntro\":\"c\",\"\xC4\xB1ntro\":\"c\"}", kOk, {}},  // U+0130, U+0131
      {"{\"intro\":\"x\",\"INTRO\":\"y\",\"Intro\":null}", kOk, {"", "", "", "y"}},
  });
}

// Two fields whose keys differ only in case: an exact match wins, otherwise
// the first field in declaration order.
struct CaseTwins {
  std::int64_t upper = 0;
  std::int64_t lower = 0;
  static constexpr auto Fields() {
    // "ID" has to stay first: the tie between two folded matches is settled by this order.
    return std::tuple{core::Member("ID", &CaseTwins::upper), core::Member("id", &CaseTwins::lower)};
  }
  friend bool operator==(const CaseTwins&, const CaseTwins&) = default;
};

// In the last row neither Id nor iD is an exact match, so both go to the first field: upper ends
// as 2 and lower stays 0.
TEST(JsonDecode, ExactKeyBeatsFoldedKey) {
  RunCases<CaseTwins>({
      {"{\"id\":1}", kOk, {0, 1}},
      {"{\"ID\":1}", kOk, {1, 0}},
      {"{\"Id\":1,\"iD\":2}", kOk, {2, 0}},
  });
}

// A later value replaces an earlier one, but a null is passed over: id 5 then null stays 5.
// Members absent from the text keep the start record's values, so {"result":9} turns {3, 4} into
// {3, 9}.
TEST(JsonDecode, DuplicatesAndNulls) {
  const Ids start{3, 4};
  RunCases<Ids>({
      {"{\"id\":5,\"id\":7}", kOk, {7, 0}},
      {"{\"id\":5,\"id\":null}", kOk, {5, 0}},
      {"{\"id\":5,\"ID\":7}", kOk, {7, 0}},
      {"{\"id\":null,\"result\":null}", kOk, start, start},
      {"{}", kOk, start, start},
      {"{\"result\":9}", kOk, {3, 9}, start},
  });
}

// Has a plain bool next to optional values, including an optional record, to tell a missing value
// from a false one.
struct Flags {
  bool on = false;
  std::optional<bool> known;
  std::optional<std::int64_t> count;
  std::optional<Name> name;

  bool operator==(const Flags&) const = default;
  static constexpr auto Fields() {
    return std::tuple{core::Member("on", &Flags::on), core::Member("known", &Flags::known),
                      core::Member("count", &Flags::count), core::Member("name", &Flags::name)};
  }
};

// The null row starts from a filled record and expects it back, so null does not empty an optional
// that already holds a value. A bool takes the bare words true and false, not 1 or "true".
TEST(JsonDecode, BooleansAndOptionalValues) {
  const Flags set{true, false, 4, std::nullopt};
  RunCases<Flags>({
      {R"({"on":true,"known":false,"count":4})", kOk, set},
      {R"({"on":false,"known":true})", kOk, {false, true, std::nullopt, std::nullopt}},
      {R"({"known":null,"count":null,"name":null})", kOk, set, set},
      {R"({"name":{"name":"x"}})", kOk, {false, std::nullopt, std::nullopt, Name{"x"}}},
      {R"({"on":1})", kFails},
      {R"({"on":"true"})", kFails},
      {R"({"count":"4"})", kFails},
      {R"({"on":tru})", kFails},
      {R"({"known":falsy})", kFails},
  });
}

// The limits are those of int64: 9223372036854775807 is accepted and one more fails instead of
// wrapping around. The notation counts as well as the value, so 5.0 and 5e0 fail although both
// equal 5.
TEST(JsonDecode, IntegerFieldsTakeOnlyDecimalIntegersInRange) {
  RunCases<Ids>({
      {"{\"id\":0}", kOk, {0, 0}},
      {"{\"id\":-0}", kOk, {0, 0}},
      {"{\"id\":-12}", kOk, {-12, 0}},
      {"{\"id\":9223372036854775807}", kOk, {INT64_MAX, 0}},
      {"{\"id\":-9223372036854775808}", kOk, {INT64_MIN, 0}},
      {"{\"id\":9223372036854775808}", kFails},
      {"{\"id\":-9223372036854775809}", kFails},
      {"{\"id\":100000000000000000000000}", kFails},
      {"{\"id\":5.0}", kFails},
      {"{\"id\":5e0}", kFails},
      {"{\"id\":5E+0}", kFails},
      {"{\"id\":0.5}", kFails},
      {"{\"id\":\"5\"}", kFails},
      {"{\"id\":true}", kFails},
      {"{\"id\":false}", kFails},
      {"{\"id\":{}}", kFails},
      {"{\"id\":[5]}", kFails},
      {"{\"id\":01}", kFails},
      {"{\"id\":-01}", kFails},
      {"{\"id\":-}", kFails},
      {"{\"id\":+1}", kFails},
      {"{\"id\":1.}", kFails},
      {"{\"id\":.5}", kFails},
      {"{\"id\":1e}", kFails},
      {"{\"id\":1e+}", kFails},
      {"{\"id\":0x1}", kFails},
      {"{\"id\":5x}", kFails},
      {"{\"id\":NaN}", kFails},
      {"{\"id\":- 1}", kFails},
      // The mismatch is reported after the rest of the object was read.
      {"{\"id\":\"5\",\"result\":3}", kFails},
      // Numbers in skipped members follow the JSON grammar, not the field's.
      {"{\"id\":5,\"x\":-1.5e+30}", kOk, {5, 0}},
      {"{\"id\":5,\"x\":01}", kFails},
  });
}

// The body goes in unescaped. In the tables "\\n" is therefore a JSON escape and decodes, while
// "\n" is a raw control character inside the string and fails.
std::string Text(std::string_view body) { return "{\"siteName\":\"" + std::string(body) + "\"}"; }
Site Named(std::string name) { return {std::move(name), "", "", ""}; }

// Bad UTF-8 and unpaired surrogates are replaced and the decode still succeeds, whereas raw
// control characters and malformed escapes fail it. Each byte outside a valid sequence gives its
// own U+FFFD, so the cut-short F0 9F 98 becomes three. An unpaired surrogate escape gives one.
TEST(JsonDecode, TextFieldsDecodeEscapesAndReplaceBadUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  RunCases<Site>({
      {Text(""), kOk, Named("")},
      {Text("\\\"\\\\\\/\\b\\f\\n\\r\\t"), kOk, Named("\"\\/\b\f\n\r\t")},
      {Text("\\u0000\\u001F\\u00e9\\u53C2"), kOk, Named(std::string("\0\x1F\xC3\xA9\xE5\x8F\x82", 7))},
      {Text("\\ud83d\\ude00"), kOk, Named("\xF0\x9F\x98\x80")},
      {Text("\\uD83D\\uDE00"), kOk, Named("\xF0\x9F\x98\x80")},
      {Text("\\ud83d"), kOk, Named(fffd)},
      {Text("\\ud83dx"), kOk, Named(fffd + "x")},
      {Text("\\ude00"), kOk, Named(fffd)},
      {Text("\\ude00\\ud83d"), kOk, Named(fffd + fffd)},
      {Text("\\ud83d\\u0041"), kOk, Named(fffd + "A")},
      {Text("\\ud83d\\ud83d\\ude00"), kOk, Named(fffd + "\xF0\x9F\x98\x80")},
      {Text("\\ud83d\\n"), kOk, Named(fffd + "\n")},
      {Text("<b>&\x7F"), kOk, Named("<b>&\x7F")},
      {Text("\xE5\x8F\x82\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"), kOk,
       Named("\xE5\x8F\x82\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF")},
      {Text("\xFF"), kOk, Named(fffd)},
      {Text("\x80"), kOk, Named(fffd)},
      {Text("\xC0\x80"), kOk, Named(fffd + fffd)},                        // overlong NUL
      {Text("\xE0\x80\xAF"), kOk, Named(fffd + fffd + fffd)},             // overlong slash
      {Text("\xED\xA0\x80"), kOk, Named(fffd + fffd + fffd)},             // encoded surrogate
      {Text("\xF4\x90\x80\x80"), kOk, Named(fffd + fffd + fffd + fffd)},  // above U+10FFFF
      {Text("\xE2\x82"
            "a"),
       kOk, Named(fffd + fffd + "a")},  // cut-short sequence
      {Text("\xE2\x82"), kOk, Named(fffd + fffd)},
      {Text("\xF0\x9F\x98"), kOk, Named(fffd + fffd + fffd)},
      {Text("\x01"), kFails},
      {Text("\t"), kFails},
      {Text("\n"), kFails},
      {Text("\\x"), kFails},
      {Text("\\U0041"), kFails},
      {Text("\\u12"), kFails},
      {Text("\\u12G4"), kFails},
      {Text("\\ud83d\\u12"), kFails},
      {"{\"siteName\":\"abc", kFails},
      {"{\"siteName\":\"abc\\", kFails},
      {"{\"siteName\":\"\\u00", kFails},
      {"{\"siteName\":5}", kFails},
      {"{\"siteName\":true}", kFails},
      {"{\"siteName\":[\"a\"]}", kFails},
      {"{\"siteName\":{}}", kFails},
      {"{\"siteName\":\"a\",\"intro\":\"\",\"siteName\":null}", kOk, Named("a")},
  });
}

// With no fields to fill, every member takes the skipping path, which still has to notice a
// missing value or an unclosed array.
TEST(JsonDecode, RecordWithoutFieldsSkipsWellFormedMembers) {
  RunCases<NoFields>({
      {"{}", kOk},
      {"null", kOk},
      {"{\"a\":1,\"b\":[{},[],\"x\",null,true,false,-0.0e1],\"c\":{\"d\":{}}}", kOk},
      {"{\"a\":}", kFails},
      {"{\"a\":[1,2}", kFails},
      {"[]", kFails},
      {"", kFails},
  });
}

TEST(JsonDecode, NestedRecordsListsAndIncludedRecords) {
  // The three records build on one another: replaced is full with another list, and merged is
  // replaced with one member of head changed. Rows use them both as start and as expected result.
  Nested full;
  full.head = {1, 2};
  full.named.name = "t";
  full.total = 3;
  full.sites = {Named("a"), Site{}, Named("c")};
  Nested replaced = full;
  replaced.sites = {Named("x")};
  Nested merged = replaced;
  // Only result is in the text, so head goes from {1, 2} to {1, 5} and keeps its id; the null for
  // sites leaves the list as it was.
  merged.head.result = 5;
  RunCases<Nested>({
      {R"({"HEAD":{"ID":1,"result":2},"Name":"t","total":3,"sites":[{"siteName":"a"},null,{"SITENAME":"c"}]})", kOk,
       full},
      // A list is replaced, a nested record is filled member by member.
      {R"({"sites":[{"siteName":"x"}]})", kOk, replaced, full},
      {R"({"head":{"result":5},"sites":null})", kOk, merged, replaced},
      {R"({"sites":[]})", kOk, Nested{}},
      {R"({"head":5})", kFails},
      {R"({"head":[]})", kFails},
      {R"({"sites":{}})", kFails},
      {R"({"sites":["a"]})", kFails},
      {R"({"sites":[{"siteName":1}],"total":2})", kFails},
      {R"({"sites":[{}})", kFails},
  });
}

// A list read one element at a time (json::Each) against the same list read
// whole: the same elements, the same errors, a later array replacing an
// earlier one; and the record written in pieces is the text written at once.
TEST(JsonDecode, EachHandsOverWhatAListWouldHold) {
  // Failing inputs are included on purpose: an object in place of the list, a number for a text
  // field, and text that ends after one whole element.
  for (const std::string input : {
           R"({"sites":[{"siteName":"a"},null,{"SITENAME":"c"}],"total":3})",
           R"({"SITES":[{"siteName":"\ud800x","intro":"\u00e9\ud83d\ude00"}],"name":"n"})",
           R"({"sites":[{"siteName":"first"}],"sites":[{"siteName":"second"}]})",
           R"({"sites":[{"siteName":"kept"}],"sites":null})",
           R"({"sites":[]})",
           R"({"total":1})",
           R"({"sites":{}})",
           R"({"sites":[{"siteName":1}],"total":2})",
           R"({"sites":[{"siteName":"a"},)",
           "{\"sites\":[{\"siteName\":\"\xff\"}]}",
       }) {
    EXPECT_EQ(shapes::StreamedFault(input), std::nullopt) << input;
  }
}

TEST(JsonDecode, NestingIsBoundedAtTenThousandLevels) {
  // The outer object is level one.
  const auto deep = [](std::size_t levels) {
    // One level is taken by the outer object, hence levels - 1 brackets: deep(3) is {"x":[[]]}.
    return "{\"x\":" + Repeat("[", levels - 1) + Repeat("]", levels - 1) + "}";
  };
  RunCases<Ids>({
      {deep(10000), kOk, {}},
      {deep(10001), kFails},
      {"{\"x\":" + Repeat("{\"a\":", 9999) + "1" + Repeat("}", 9999) + "}", kOk, {}},
      {"{\"x\":" + Repeat("{\"a\":", 10000) + "1" + Repeat("}", 10000) + "}", kFails},
  });
  // The skipped member x fills nothing, so the expected list holds one default site. The outer
  // object, the list and the site make three levels, and 3 + 9997 reaches exactly 10000.
  Nested oneSite;
  oneSite.sites.emplace_back();
  RunCases<Nested>({
      // Levels counted through the nested list and record: 3 + n.
      {"{\"sites\":[{\"x\":" + Repeat("[", 9997) + Repeat("]", 9997) + "}]}", kOk, oneSite},
      {"{\"sites\":[{\"x\":" + Repeat("[", 9998) + Repeat("]", 9998) + "}]}", kFails},
      {"{\"sites\":[" + Repeat("[", 20000) + "]}", kFails},
  });
}

// The inputs are a hundred times deeper than the limit and are never closed, so an error is
// certain; what counts is that Decode returns at all, since running out of stack would end the
// test process.
TEST(JsonDecode, HostileNestingFailsWithoutExhaustingTheStack) {
  const std::string opens = Repeat("[", 1'000'000);
  const std::string objects = Repeat("{\"a\":", 1'000'000);
  for (const std::string& input :
       {opens, "{\"x\":" + opens, "{\"id\":" + opens, "{\"x\":" + objects, "{\"sites\":" + opens}) {
    // Nested reads sites as a real list, while NoFields skips the same text, so both ways through
    // the reader meet the depth.
    Nested nested;
    EXPECT_TRUE(static_cast<bool>(json::Decode(input, nested)));
    NoFields none;
    EXPECT_TRUE(static_cast<bool>(json::Decode(input, none)));
  }
}

}  // namespace
