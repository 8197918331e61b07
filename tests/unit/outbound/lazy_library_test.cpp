// A library opened on its first call: the function found and called, and
// a library or function that is not there ending the process as a start
// that cannot go on does.
#include <gtest/gtest.h>

#include <cmath>

#include "outbound/lazy_library.hpp"

namespace outbound {
namespace {

TEST(LazyLibraryTest, FindsAndCallsAFunctionOfTheLibrary) {
  LazyLibrary math("libm.so.6");
  auto* const cosine = math.Get<double(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(math.Get<double(double)>("cos"), cosine);  // opened once, found again
}

TEST(LazyLibraryDeathTest, WhatIsMissingEndsTheProcessWithItsName) {
  struct Case {
    const char* name;
    const char* library;
    const char* function;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"no such library", "libbrindlet-absent.so.1", "f", "outbound: libbrindlet-absent\\.so\\.1"},
      {"no such function", "libm.so.6", "brindlet_absent", "outbound: libm\\.so\\.6 has no brindlet_absent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          LazyLibrary library(c.library);
          library.Symbol(c.function);
        },
        testing::ExitedWithCode(2), c.diagnostic);
  }
}

}  // namespace
}  // namespace outbound
