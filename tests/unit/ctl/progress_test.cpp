// The progress lines: at most one a second while a stage runs, its total when
// it ends, nothing at all away from a terminal.

#include "ctl/progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct fakeTerminal {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::string> lines;

  ctl::Progress Progress(bool shown) {
    return ctl::Progress(
        "import", shown, [this] { return now; }, [this](std::string_view line) { lines.emplace_back(line); });
  }
};

TEST(Progress, AtMostOneLineASecondAndTheTotalAtTheEnd) {
  fakeTerminal terminal;
  ctl::Progress progress = terminal.Progress(true);
  progress.Begin("reading", 300, "bytes");
  progress.Advance(100);  // at once: no line yet
  terminal.now += 999ms;
  progress.Advance(150);
  terminal.now += 1ms;
  progress.Advance(200);
  terminal.now += 500ms;
  progress.Advance(250);
  progress.End();
  progress.Begin("writing", 0, "entries");  // a total not known
  terminal.now += 1s;
  progress.Advance(7);
  progress.End();  // said already
  EXPECT_EQ(terminal.lines,
            (std::vector<std::string>{"import: reading 200 of 300 bytes\n", "import: reading 250 of 300 bytes\n",
                                      "import: writing 7 entries\n"}));
}

TEST(Progress, NothingAwayFromATerminal) {
  fakeTerminal terminal;
  ctl::Progress progress = terminal.Progress(false);
  progress.Begin("writing", 3, "entries");
  terminal.now += 5s;
  progress.Advance(2);
  progress.End();
  EXPECT_TRUE(terminal.lines.empty());
}

}  // namespace
