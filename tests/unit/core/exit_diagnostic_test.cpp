// The fatal start-up diagnostic and the unbuffered write under it.

#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/exit_diagnostic.hpp"
#include "core/write_all.hpp"

namespace {

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
// anchored patterns match the whole of stderr: one line feed is appended to whatever the text is,
// so "" gives "\n" and a text already ending in a line feed gives two.
TEST(ExitWithDiagnosticTest, WritesTheTextAsOneLineAndExitsWithTwo) {
  struct Case {
    std::string text;
    std::string stderrPattern;
  };
  const Case cases[] = {
      {"web: route GET /x is registered twice", "^web: route GET /x is registered twice\n$"},
      {"brindlet: settings file: open /nope: no such file or directory",
       "^brindlet: settings file: open /nope: no such file or directory\n$"},
      {"", "^\n$"},
      {"ends in a line feed\n", "^ends in a line feed\n\n$"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(core::ExitWithDiagnostic(c.text), ::testing::ExitedWithCode(2), c.stderrPattern) << c.text;
  }
}

// The text is 1 MiB, more than a Linux pipe holds by default, so the writer needs the reader
// running beside it; without that thread the write would block for good.
TEST(WriteAllTest, DeliversMoreThanOnePipeBufferWhole) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text(1 << 20, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  core::WriteAll(fds[1], text);
  ::close(fds[1]);
  // The reader's loop ends when read returns 0, which needs the write end closed first; the join
  // also makes it valid to look at received here.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_EQ(received, text);
}

}  // namespace
