/*
 * Feeds ini text to the settings reader and compares the whole record afterwards, so a field
 * changed by mistake shows up as well as one left out. Fill takes most cases through a scratch
 * file, TryReadLines and then FillFromLines, starting from the values of Prior(). Expected records
 * are therefore written as Prior() plus the changes, while a refused text is known by its error
 * alone. The integer cases take the same route with their value placed after "port=". Two tests at
 * the end pass lines straight to FillFromLines, where each string must carry its own line feed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "dao/ini_tool.hpp"
#include "scratch.hpp"

namespace dao_ini_test {
namespace {

// The record every case starts from: a field that no pair sets keeps these.
Settings Prior() { return {"db0", "user0", 7, "pw0", "ip0", 0.5}; }

// Changes a fresh copy, so cases cannot affect each other and each names only the fields its text
// sets.
template <class Change>
Settings PriorWith(Change change) {
  Settings s = Prior();
  change(s);
  return s;
}

// Every field but the ratio differs from Prior(), so a key that was not applied cannot go
// unnoticed.
const Settings kFull{"blog", "writer", 3306, "s3cret", "10.0.0.5", 0.5};

struct FillCase {
  const char* name;
  std::string content;
  bool formatError;
  Settings expected;  // ignored when formatError
};

// Keeps failure output to the case's name; the content may hold control characters and bytes that
// are not UTF-8.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; }

// Returns the record even when err is set; callers look at it only after checking err, since a
// refused text may leave it partly filled.
Settings Fill(const std::string& content, core::Error& err) {
  ScratchDir dir;
  std::vector<std::string> lines;
  // False means no error here. It is an EXPECT because GoogleTest's ASSERT macros cannot be used
  // in a function that returns a value.
  EXPECT_FALSE(dao::TryReadLines(dir.Write("secret.ini", content), lines));
  Settings s = Prior();
  err = dao::FillFromLines(lines, "mysql", s);
  return s;
}

class FillFromLinesTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillFromLinesTest, FillsOrRefuses) {
  const FillCase& c = GetParam();
  core::Error err;
  const Settings got = Fill(c.content, err);
  if (c.formatError) {
    // Stops here when there is no error, before its message is asked for.
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "ini 格式错误");
  } else {
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(got, c.expected);
  }
}

const std::string kFullLf = "[mysql]\ndbname=blog\nuser=writer\nport=3306\npassword=s3cret\nip=10.0.0.5\n";

// A line needs exactly one equals sign, and nothing around it is trimmed. "password=a=b" has two
// and is refused, while "# note=x" has one and passes as a pair whose key "# note" matches no
// field. "user =writer" likewise has the key "user ", with the blank. In
// "last_pair_without_line_feed" the reading drops "port=3306", so the port stays 7. The ratio is a
// kind of field that is not filled, so its text is not even checked.
INSTANTIATE_TEST_SUITE_P(
    LineFormat, FillFromLinesTest,
    ::testing::Values(
        FillCase{"one_pair_per_key", kFullLf, false, kFull},
        FillCase{"crlf", "[mysql]\r\ndbname=blog\r\nuser=writer\r\nport=3306\r\npassword=s3cret\r\nip=10.0.0.5\r\n",
                 false, kFull},
        FillCase{"blank_and_cr_only_lines",
                 "\n\r\n[mysql]\n\n\r\ndbname=blog\nuser=writer\r\n\nport=3306\npassword=s3cret\n\r\nip=10.0.0.5\n\n",
                 false, kFull},
        FillCase{"empty_file", "", false, Prior()},
        FillCase{"last_pair_without_line_feed", "[mysql]\nuser=writer\nport=3306", false,
                 PriorWith([](Settings& s) { s.User = "writer"; })},
        FillCase{"blank_before_equals_matches_nothing", "[mysql]\nuser =writer\n", false, Prior()},
        FillCase{"tab_before_equals_matches_nothing", "[mysql]\nuser\t=writer\n", false, Prior()},
        FillCase{"blank_and_tab_after_equals_kept_in_text", "[mysql]\npassword= s3\t\nip=\t1\n", false,
                 PriorWith([](Settings& s) {
                   // Only the line ending is removed: the blank, the tabs and their positions
                   // belong to the value.
                   s.Password = " s3\t";
                   s.Ip = "\t1";
                 })},
        FillCase{"blank_after_equals_breaks_integer", "[mysql]\nport= 5\n", true, {}},
        FillCase{"value_containing_equals", "[mysql]\npassword=a=b\n", true, {}},
        FillCase{"comment_without_equals", "[mysql]\n# database settings\nuser=writer\n", true, {}},
        FillCase{"comment_with_two_equals", "[mysql]\n; a=b=c\n", true, {}},
        FillCase{"comment_with_one_equals_is_an_ignored_pair", "[mysql]\n# note=x\n;user=y\n", false, Prior()},
        FillCase{"line_of_blanks_is_no_empty_line", "[mysql]\n  \n", true, {}},
        FillCase{"empty_value_empties_text", "[mysql]\npassword=\n", false,
                 PriorWith([](Settings& s) { s.Password = ""; })},
        FillCase{"empty_value_breaks_integer", "[mysql]\nport=\n", true, {}},
        FillCase{"empty_key_ignored", "[mysql]\n=x\n", false, Prior()},
        FillCase{"bytes_copied_unchanged", "[mysql]\npassword=p\xc3\xa4\xff\"'\\\n", false,
                 PriorWith([](Settings& s) { s.Password = "p\xc3\xa4\xff\"'\\"; })},
        FillCase{"key_in_other_letter_case", "[mysql]\nUser=writer\nDBNAME=blog\nPort=1\n", false, Prior()},
        FillCase{"member_of_other_kind_not_filled", "[mysql]\nratio=not a number\n", false, Prior()}),
    CaseName);

// A header fixes only where the scan starts, not where it ends. With "[mysql]" present twice, the
// lines between the two are passed over, so "broken" causes no error there. Without an exact match
// the scan begins at the first line. Later lines that open with a bracket are skipped, closed or
// not, and the pairs below them still count.
INSTANTIATE_TEST_SUITE_P(
    Sections, FillFromLinesTest,
    ::testing::Values(
        FillCase{"pairs_before_header_ignored", "user=early\nbroken line\n[mysql]\nip=x\n", false,
                 PriorWith([](Settings& s) { s.Ip = "x"; })},
        FillCase{"pairs_in_later_section_applied", "[mysql]\nuser=a\n[admin]\nuser=b\nip=c\n", false,
                 PriorWith([](Settings& s) {
                   // The scan runs on through "[admin]", so its "b" replaces the "a" set before
                   // it.
                   s.User = "b";
                   s.Ip = "c";
                 })},
        FillCase{"malformed_line_in_later_section", "[mysql]\nuser=a\n[admin]\nnot a pair\n", true, {}},
        FillCase{"later_pair_overrides", "[mysql]\nport=1\nuser=a\nport=2\n", false, PriorWith([](Settings& s) {
                   s.Port = 2;
                   s.User = "a";
                 })},
        FillCase{"second_header_starts_scan", "[mysql]\nuser=first\nbroken\n[mysql]\nip=second\n", false,
                 PriorWith([](Settings& s) { s.Ip = "second"; })},
        FillCase{"crlf_header_found", "garbage\r\n[mysql]\r\nuser=a\r\n", false,
                 PriorWith([](Settings& s) { s.User = "a"; })},
        FillCase{"no_header_scans_whole_file", "user=a\n[other]\nip=b\n", false, PriorWith([](Settings& s) {
                   s.User = "a";
                   s.Ip = "b";
                 })},
        FillCase{"header_with_blank_is_no_start_but_skipped", "ip=early\n[mysql] \nuser=a\n", false,
                 PriorWith([](Settings& s) {
                   // The blank after the bracket spoils the match, so the whole file is scanned
                   // and the pair above the header counts too.
                   s.Ip = "early";
                   s.User = "a";
                 })},
        FillCase{"unclosed_bracket_line_skipped", "[mysql]\n[half\nuser=a\n", false,
                 PriorWith([](Settings& s) { s.User = "a"; })},
        FillCase{"header_in_other_case_is_no_start", "user=early\n[MySQL]\nip=x\n", false, PriorWith([](Settings& s) {
                   s.User = "early";
                   s.Ip = "x";
                 })}),
    CaseName);

struct IntegerCase {
  const char* value;
  bool ok;
  // Not looked at when ok is false; such cases just hold 0.
  std::int64_t expected;
};

// Quotes and escapes the value, which makes a leading blank or a tab visible in the output.
void PrintTo(const IntegerCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.value)); }

// The value spelt in letters and digits: "+5" is "plus5", "" is "empty".
std::string IntegerCaseName(const ::testing::TestParamInfo<IntegerCase>& info) {
  // GoogleTest accepts only letters, digits and underscores in these names and wants each one
  // unique. Spelling out the rest keeps " 5" ("blank5") apart from "5 " ("5blank").
  std::string name;
  for (const char c : std::string_view(info.param.value)) {
    // A plain char may be negative, which std::isalnum does not allow and which would give a
    // negative index into kHex below.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '_') {
      name += c;
    } else if (c == '+') {
      name += "plus";
    } else if (c == '-') {
      name += "minus";
    } else if (c == ' ') {
      name += "blank";
    } else if (c == '\t') {
      name += "tab";
    } else if (c == '.') {
      name += "dot";
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      name += 'x';
      // High half first: 0xEF gives 14 and 15, so the name gets "xEF".
      name += kHex[byte >> 4];
      name += kHex[byte & 0xF];
    }
  }
  // An empty parameter name would be rejected when the tests are registered.
  return name.empty() ? "empty" : name;
}

class IntegerValueTest : public ::testing::TestWithParam<IntegerCase> {};

// A good value must arrive in Port exactly; a bad one gives the same error as a malformed line.
TEST_P(IntegerValueTest, ReadsStrictDecimal) {
  const IntegerCase& c = GetParam();
  core::Error err;
  const Settings got = Fill(std::string("[mysql]\nport=") + c.value + "\n", err);
  if (c.ok) {
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(got.Port, c.expected);
  } else {
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), "ini 格式错误");
  }
}

// The limits are tested on both sides: 9223372036854775807 is read, one more is refused and not
// clamped. Length alone is no reason to refuse, as the long run of zeros before the 9 shows. One
// sign is allowed, but it needs a digit right after it.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerValueTest,
    ::testing::Values(IntegerCase{"3306", true, 3306}, IntegerCase{"+5", true, 5}, IntegerCase{"007", true, 7},
                      IntegerCase{"-12", true, -12}, IntegerCase{"-0", true, 0}, IntegerCase{"+007", true, 7},
                      IntegerCase{"9223372036854775807", true, INT64_MAX},
                      IntegerCase{"-9223372036854775808", true, INT64_MIN},
                      IntegerCase{"00000000000000000000000009", true, 9}, IntegerCase{"9223372036854775808", false, 0},
                      IntegerCase{"-9223372036854775809", false, 0}, IntegerCase{"99999999999999999999", false, 0},
                      IntegerCase{" 5", false, 0}, IntegerCase{"5 ", false, 0}, IntegerCase{"5\t", false, 0},
                      IntegerCase{"0x10", false, 0}, IntegerCase{"-", false, 0}, IntegerCase{"+", false, 0},
                      IntegerCase{"", false, 0}, IntegerCase{"+-5", false, 0}, IntegerCase{"--5", false, 0},
                      IntegerCase{"1_000", false, 0}, IntegerCase{"1e3", false, 0}, IntegerCase{"1.0", false, 0},
                      IntegerCase{"\xef\xbc\x95", false, 0}),
    IntegerCaseName);

// Two fields under one key: both are set, and the integer one still decides
// whether the value is valid.
struct Twice {
  std::int64_t Number = 0;
  std::string Text;
  static constexpr auto Fields() {
    return std::tuple{core::Member("port", &Twice::Number), core::Member("port", &Twice::Text)};
  }
};

TEST(FillFromLinesSharedKey, SetsEveryFieldWithTheKey) {
  Twice t;
  // There is no header among the lines, so the scan starts at the first one.
  ASSERT_FALSE(dao::FillFromLines({"port=42\n"}, "mysql", t));
  EXPECT_EQ(t.Number, 42);
  EXPECT_EQ(t.Text, "42");

  EXPECT_EQ(dao::FillFromLines({"port=x\n"}, "mysql", t).Message(), "ini 格式错误");
}

// Starting at "[admin]" leaves the earlier user pair unread, so User keeps its empty default.
TEST(FillFromLinesBlock, UsesTheNamedSection) {
  Settings s;
  ASSERT_FALSE(dao::FillFromLines({"[mysql]\n", "user=a\n", "[admin]\n", "ip=b\n"}, "admin", s));
  EXPECT_EQ(s.User, "");
  EXPECT_EQ(s.Ip, "b");
}

// The pair after the long value shows that reading resumes at the right byte.
TEST(FillFromLinesLongLine, ReadsValueLongerThanTheBuffer) {
  const std::string password(10000, 'p');
  core::Error err;
  const Settings got = Fill("[mysql]\npassword=" + password + "\nuser=after\n", err);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(got.Password, password);
  EXPECT_EQ(got.User, "after");
}

}  // namespace
}  // namespace dao_ini_test
