#pragma once

#include <cstdint>
#include <tuple>

#include "core/error.hpp"
#include "core/fields.hpp"

namespace dao {

// The keys of the "[server]" section that bound what one client may make
// the server hold. Times in seconds, sizes in bytes.
struct ServerLimits {
  std::int64_t HeaderTimeout = 20;
  std::int64_t BodyTimeout = 20;
  std::int64_t IdleTimeout = 75;
  std::int64_t SendTimeout = 30;
  std::int64_t MaxBody = 1024 * 1024;
  std::int64_t MaxHeaders = 1000;
  std::int64_t MaxRequestMemory = 256ll * 1024 * 1024;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header_timeout", &ServerLimits::HeaderTimeout),
                      core::Member("body_timeout", &ServerLimits::BodyTimeout),
                      core::Member("idle_timeout", &ServerLimits::IdleTimeout),
                      core::Member("send_timeout", &ServerLimits::SendTimeout),
                      core::Member("max_body", &ServerLimits::MaxBody),
                      core::Member("max_headers", &ServerLimits::MaxHeaders),
                      core::Member("max_request_memory", &ServerLimits::MaxRequestMemory)};
  }
};

// Every bound must be at least 1; the error names the first key that is not.
core::Error CheckServerLimits(const ServerLimits& limits);

// Reads the section (absent keys keep their defaults); ends the process
// (status 2) on a malformed settings file or a bound below 1.
ServerLimits LoadServerLimits();

}  // namespace dao
