// The platform's options read from the environment, and the loop count
// made of the one asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>

#include <cstddef>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "../support/scoped_env.hpp"
#include "web/environment.hpp"
#include "web/loops.hpp"

namespace web {
namespace {

using ::testing::StrEq;
using testsupport::ScopedEnv;

std::string Shown(const char* value) { return value != nullptr ? '"' + std::string(value) + '"' : "unset"; }

// Sets the variable `name` to each case's value (null: unset) and expects
// `read` to give the case's result.
template <class Result>
void ExpectReadings(const char* name, Result (*read)(), std::initializer_list<std::pair<const char*, Result>> cases) {
  const ScopedEnv variable(name);
  for (const auto& [value, expected] : cases) {
    variable.Set(value);
    EXPECT_EQ(read(), expected) << name << " " << Shown(value);
  }
}

TEST(EnvironmentTest, ModeIsDebugUnlessReleaseOrTestIsNamed) {
  ExpectReadings<Mode>("BRINDLET_MODE", ModeFromEnvironment,
                       {{nullptr, Mode::Debug},
                        {"", Mode::Debug},
                        {"debug", Mode::Debug},
                        {"release", Mode::Release},
                        {"test", Mode::Test}});
}

TEST(EnvironmentTest, PortIsTakenUnchangedWhenSetAndNotEmpty) {
  ExpectReadings<std::optional<std::string>>(
      "PORT", PortFromEnvironment,
      {{nullptr, std::nullopt}, {"", std::nullopt}, {"9000", "9000"}, {"abc", "abc"}, {" 80", " 80"}});
}

TEST(EnvironmentTest, ThreadsAreAWholeNumberWhenSet) {
  ExpectReadings<std::optional<std::size_t>>(
      "BRINDLET_THREADS", ThreadsFromEnvironment,
      {{nullptr, std::nullopt}, {"", std::nullopt}, {"1", 1}, {"16", 16}, {"1024", 1024}});
}

// Sets the variable `name` to each of `values` and expects `read` to end the
// process with status 2 and, alone on standard error, the line `line` makes
// of the value.
template <class Result>
void ExpectTheStartEnds(const char* name, Result (*read)(), std::initializer_list<const char*> values,
                        std::string (*line)(const std::string& value)) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ScopedEnv variable(name);
  for (const char* value : values) {
    variable.Set(value);
    EXPECT_EXIT(read(), ::testing::ExitedWithCode(2), StrEq(line(value))) << name << " " << Shown(value);
  }
}

TEST(EnvironmentDeathTest, AnUnknownModeEndsTheStartNamingIt) {
  ExpectTheStartEnds<Mode>("BRINDLET_MODE", ModeFromEnvironment, {"production", "Release", "DEBUG", " test", "test "},
                           [](const std::string& value) {
                             return "BRINDLET_MODE: unknown run mode \"" + value + "\" (use debug, release or test)\n";
                           });
}

TEST(EnvironmentDeathTest, ThreadsThatAreNoCountFromOneTo1024EndTheStart) {
  ExpectTheStartEnds<std::optional<std::size_t>>(
      "BRINDLET_THREADS", ThreadsFromEnvironment,
      {"0", "-1", "+2", " 2", "2x", "abc", "1.5", "1025", "18446744073709551617"}, [](const std::string& value) {
        return "BRINDLET_THREADS: \"" + value + "\" is not a number of threads from 1 to 1024\n";
      });
}

// Held to one core, as under taskset, the process runs one loop unless it
// asks for more, whatever the machine has.
TEST(LoopCountDeathTest, TheCountAskedForElseTheCoresThisProcessMayUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<int>(::sched_getcpu()), &one);
        const bool held = ::sched_setaffinity(0, sizeof one, &one) == 0;
        std::exit(held && LoopCount(std::nullopt) == 1 && LoopCount(3) == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace web
