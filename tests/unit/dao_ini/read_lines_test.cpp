/*
 * Writes exact bytes to a scratch file and checks the lines that come back. ReadLines ends the
 * process with status 2 when the file cannot be opened, whereas TryReadLines returns the error and
 * fills the caller's vector.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dao/ini_tool.hpp"
#include "scratch.hpp"

namespace dao_ini_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The directory is removed on return, after the lines have been read.
std::vector<std::string> ReadContent(const std::string& content) {
  ScratchDir dir;
  return dao::ReadLines(dir.Write("f.ini", content));
}

// Line endings stay in the lines, carriage returns included; text after the last line feed is
// lost.
TEST(ReadLines, KeepsLineFeedsAndDropsUnfinishedTail) {
  EXPECT_THAT(ReadContent("a=1\nb=2\r\n\n"), ElementsAre("a=1\n", "b=2\r\n", "\n"));
  EXPECT_THAT(ReadContent("a=1\nb=2"), ElementsAre("a=1\n"));
  EXPECT_THAT(ReadContent("no line feed"), IsEmpty());
  EXPECT_THAT(ReadContent(""), IsEmpty());
}

// Lines around the 4096-byte read buffer: shorter, exactly as long, longer,
// and several times longer; each is read whole and the next line follows.
TEST(ReadLines, LinesAcrossBufferBoundaries) {
  for (std::size_t length : {4094u, 4095u, 4096u, 4097u, 8191u, 8192u, 12289u, 100000u}) {
    // The length counts the line feed, hence one "x" fewer.
    const std::string longLine = std::string(length - 1, 'x') + "\n";
    EXPECT_THAT(ReadContent(longLine + "k=v\n"), ElementsAre(longLine, "k=v\n")) << "length " << length;
    // The four bytes in front shift the long line against the buffer's edges.
    EXPECT_THAT(ReadContent("k=v\n" + longLine + "tail"), ElementsAre("k=v\n", longLine)) << "length " << length;
  }
}

TEST(ReadLines, ManyShortLinesSpanningReads) {
  std::string content;
  std::vector<std::string> expected;
  // Lines of 7 to 10 bytes, 18890 in all, so some are split between two reads.
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("key" + std::to_string(i) + "=v\n");
    content += expected.back();
  }
  EXPECT_EQ(ReadContent(content), expected);
}

// A directory opens but cannot be read: the reading stops silently.
TEST(TryReadLines, ReadErrorAfterOpeningGivesLinesSoFar) {
  ScratchDir dir;
  std::vector<std::string> lines;
  // An empty name yields the directory's own path.
  EXPECT_FALSE(dao::TryReadLines(dir.Path(""), lines));
  EXPECT_THAT(lines, IsEmpty());
}

TEST(TryReadLines, OpenFailureNamesPathAndReason) {
  ScratchDir dir;
  // Using this plain file as a directory provokes the second reason.
  const std::string file = dir.Write("plain", "x=1\n");
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {dir.Path("missing.ini"), "no such file or directory"},
      {file + "/secret.ini", "not a directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    const core::Error err = dao::TryReadLines(c.path, lines);
    ASSERT_TRUE(err) << c.path;
    EXPECT_EQ(err.Message(), "open " + c.path + ": " + c.reason);
  }
}

TEST(ReadLinesDeathTest, MissingFileExitsWithStatus2) {
  ScratchDir dir;
  const std::string missing = dir.Path("secret.ini");
  // The call runs in a child process, so its exit does not end the test program.
  EXPECT_EXIT(dao::ReadLines(missing), ::testing::ExitedWithCode(2),
              ::testing::HasSubstr("open " + missing + ": no such file or directory"));
}

}  // namespace
}  // namespace dao_ini_test
