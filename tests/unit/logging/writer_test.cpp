// The process's writer: whatever was queued is written before every exit,
// and the diagnostic of a failed start comes after the lines before it.

#include "logging/writer.hpp"

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/exit_diagnostic.hpp"
#include "logging/logging.hpp"

namespace {

struct ExitCase {
  const char* name;
  std::function<void()> exit;
  int status;
  const char* stderrPattern;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

// Queued faster than the writer writes them (a quarter MiB at the end; lines
// that may be dropped are not waited for): without the drain, the last ones
// would go with the process.
void QueueLinesThenExit(const ExitCase& c) {
  logging::StartWriter();
  logging::AllowDropping(true);
  for (int i = 0; i < 2000; ++i) logging::Printf("line {:04}", i);
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "more lines\n";
  logging::WriteAll(2, lines);
  logging::Print("the last line");
  c.exit();
}

class DrainAtExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DrainAtExitTest, EveryQueuedLineIsWrittenFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QueueLinesThenExit(GetParam()), ::testing::ExitedWithCode(GetParam().status), GetParam().stderrPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Exits, DrainAtExitTest,
    ::testing::Values(ExitCase{"StdExit", [] { std::exit(3); }, 3, "^[0-9/: ]+ line 0000\n.*the last line\n$"},
                      ExitCase{"ExitWithDiagnostic", [] { core::ExitWithDiagnostic("brindlet: bad settings"); }, 2,
                               "^[0-9/: ]+ line 0000\n.*the last line\nbrindlet: bad settings\n$"},
                      ExitCase{"DrainBeforeAnExitWithoutHandlers",
                               [] {
                                 logging::DrainBeforeExit();
                                 std::_Exit(1);
                               },
                               1, "^[0-9/: ]+ line 0000\n.*the last line\n$"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// Until the server serves, a line is written before its caller goes on: an
// exit that waits for nothing loses none of the start-up lines.
TEST(StartUpLinesTest, AreWrittenBeforeTheCallerGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto startThenEnd = [] {
    logging::StartWriter();
    for (int i = 0; i < 200; ++i) logging::Printf("start-up line {:03}", i);
    std::_Exit(0);
  };
  EXPECT_EXIT(startThenEnd(), ::testing::ExitedWithCode(0), "line 000\n.*line 199\n$");
}

}  // namespace
