#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "core/address_set.hpp"
#include "web/limits.hpp"

namespace settings {

// The "[server]" section of the settings file. Its keys must not share a name
// with another section's: a section's keys are read to the end of the file.
// An absent key keeps its default; the bounds' defaults are the HTTP layer's.
struct serverStruct {
  static constexpr web::Limits kHttpDefaults{};
  // A value never holds "=", so this start value tells an absent
  // trusted_proxies from an empty one.
  static constexpr const char* kAbsent = "=";

  // What one client may make the server hold: times in seconds, sizes in bytes.
  std::int64_t HeaderTimeout = kHttpDefaults.headerTimeout.count();
  std::int64_t BodyTimeout = kHttpDefaults.bodyTimeout.count();
  std::int64_t IdleTimeout = kHttpDefaults.idleTimeout.count();
  std::int64_t SendTimeout = kHttpDefaults.sendTimeout.count();
  std::int64_t MaxBody = static_cast<std::int64_t>(kHttpDefaults.maxBody);
  std::int64_t MaxHeaders = static_cast<std::int64_t>(kHttpDefaults.maxHeaders);
  std::int64_t MaxRequestMemory = static_cast<std::int64_t>(kHttpDefaults.maxRequestMemory);
  std::int64_t ClientMemoryShare = static_cast<std::int64_t>(kHttpDefaults.clientMemoryShare);  // a divisor
  std::int64_t MinBodyRate = static_cast<std::int64_t>(kHttpDefaults.minBodyRate);              // bytes/s; 0: off
  std::int64_t MinSendRate = static_cast<std::int64_t>(kHttpDefaults.minSendRate);              // bytes/s; 0: off
  std::string TrustedProxies = kAbsent;  // "address or CIDR,…"; absent: no proxies set
  std::string AdminListen;               // "host:port" of the operator's listener; empty: none
  std::string CorsOrigins;               // "origin,origin" allowed to call the API from a browser; empty: none

  static constexpr auto Fields() {
    return std::tuple{core::Member("header_timeout", &serverStruct::HeaderTimeout),
                      core::Member("body_timeout", &serverStruct::BodyTimeout),
                      core::Member("idle_timeout", &serverStruct::IdleTimeout),
                      core::Member("send_timeout", &serverStruct::SendTimeout),
                      core::Member("max_body", &serverStruct::MaxBody),
                      core::Member("max_headers", &serverStruct::MaxHeaders),
                      core::Member("max_request_memory", &serverStruct::MaxRequestMemory),
                      core::Member("client_memory_share", &serverStruct::ClientMemoryShare),
                      core::Member("min_body_rate", &serverStruct::MinBodyRate),
                      core::Member("min_send_rate", &serverStruct::MinSendRate),
                      core::Member("trusted_proxies", &serverStruct::TrustedProxies),
                      core::Member("admin_listen", &serverStruct::AdminListen),
                      core::Member("cors_origins", &serverStruct::CorsOrigins)};
  }

  // The least value of each integer key; nullopt for a key that is none.
  static std::optional<std::int64_t> Minimum(std::int64_t serverStruct::*member);
};

// Every integer key must be at least its minimum; the error names the first
// key that is not.
core::Error CheckServerBounds(const serverStruct& s);

// The trusted proxies: none when the key is absent, an empty set when it is
// empty; `bad` names a malformed entry.
bool ParseTrustedProxies(const serverStruct& s, std::optional<core::AddressSet>& out, std::string* bad = nullptr);

// The bounds for the HTTP layer.
web::Limits LimitsOf(const serverStruct& s);

}  // namespace settings
