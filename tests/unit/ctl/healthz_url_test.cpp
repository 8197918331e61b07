// Where the health command asks: the operator's listening address turned into
// the address a client on the same machine connects to.

#include "ctl/health_command.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct urlCase {
  const char* adminListen;
  std::optional<std::string> url;
};

TEST(HealthzUrl, WildcardsAreAskedOnLoopbackAndBadPortsRefused) {
  const urlCase cases[] = {
      {"127.0.0.1:8081", "http://127.0.0.1:8081/healthz"},
      {"10.0.0.5:9000", "http://10.0.0.5:9000/healthz"},
      {"0.0.0.0:8081", "http://127.0.0.1:8081/healthz"},
      {":8081", "http://127.0.0.1:8081/healthz"},
      {"localhost:8081", "http://127.0.0.1:8081/healthz"},
      {"[::]:8081", "http://[::1]:8081/healthz"},
      {"[::1]:8081", "http://[::1]:8081/healthz"},
      {"[fd00::5]:8081", "http://[fd00::5]:8081/healthz"},
      {"127.0.0.1", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1:http", std::nullopt},
      {"127.0.0.1:70000", std::nullopt},
      {"[::1", std::nullopt},
  };
  for (const urlCase& c : cases) {
    EXPECT_EQ(ctl::HealthzUrl(c.adminListen), c.url) << c.adminListen;
  }
}

}  // namespace
