/*
 * Holds the rules of the server section that go beyond parsing its values: minimums for the
 * integers, the reading of the trusted proxy list, and the conversion into the web layer's limits.
 * CheckServerBounds has to pass before LimitsOf is used, because the conversion itself checks
 * nothing.
 */
#include "settings/server_section.hpp"

#include <string>
#include <utility>

namespace settings {

namespace {

struct bound {
  std::int64_t serverStruct::*member;
  std::int64_t minimum;
};

// An integer member without a row here gets the minimum 0 from CheckServerBounds, so one that must
// be at least 1 needs its own row.
constexpr bound kBounds[] = {
    {&serverStruct::HeaderTimeout, 1},    {&serverStruct::BodyTimeout, 1},       {&serverStruct::IdleTimeout, 1},
    {&serverStruct::SendTimeout, 1},      {&serverStruct::MaxBody, 1},           {&serverStruct::MaxHeaders, 1},
    {&serverStruct::MaxRequestMemory, 1}, {&serverStruct::ClientMemoryShare, 1}, {&serverStruct::MinBodyRate, 0},
    {&serverStruct::MinSendRate, 0},
};

}  // namespace

std::optional<std::int64_t> serverStruct::Minimum(std::int64_t serverStruct::*member) {
  for (const bound& b : kBounds) {
    if (b.member == member) return b.minimum;
  }
  return std::nullopt;
}

core::Error CheckServerBounds(const serverStruct& s) {
  core::Error err;
  core::ForEachField<serverStruct>([&](const auto& field) {
    // Text fields drop out at compile time; comparing them with a number would not compile.
    if constexpr (std::is_same_v<decltype(field.member), std::int64_t serverStruct::*>) {
      const std::int64_t minimum = serverStruct::Minimum(field.member).value_or(0);
      // The walk visits every field, so !err keeps the first problem from being overwritten by a
      // later one. A BodyTimeout of 0 is below its minimum 1 and is refused; a MinBodyRate of 0
      // passes.
      if (!err && s.*field.member < minimum) {
        err = core::Error(
            std::string("[server] ").append(field.key).append(" must be at least ").append(std::to_string(minimum)));
      }
    }
  });
  return err;
}

bool ParseTrustedProxies(const serverStruct& s, std::optional<core::AddressSet>& out, std::string* bad) {
  // An absent key gives an empty optional, which differs from a set that was parsed. When parsing
  // fails, `out` keeps what it held.
  if (s.TrustedProxies == serverStruct::kAbsent) {
    out.reset();
    return true;
  }
  core::AddressSet trusted;
  if (!core::AddressSet::Parse(s.TrustedProxies, trusted, bad)) return false;
  out = std::move(trusted);
  return true;
}

web::Limits LimitsOf(const serverStruct& s) {
  web::Limits limits;
  limits.headerTimeout = std::chrono::seconds(s.HeaderTimeout);
  limits.bodyTimeout = std::chrono::seconds(s.BodyTimeout);
  limits.idleTimeout = std::chrono::seconds(s.IdleTimeout);
  limits.sendTimeout = std::chrono::seconds(s.SendTimeout);
  // The casts to unsigned rely on the minimums: a -1 would become 18446744073709551615 here.
  limits.maxBody = static_cast<std::uint64_t>(s.MaxBody);
  limits.maxHeaders = static_cast<std::size_t>(s.MaxHeaders);
  limits.maxRequestMemory = static_cast<std::uint64_t>(s.MaxRequestMemory);
  limits.clientMemoryShare = static_cast<std::uint64_t>(s.ClientMemoryShare);
  limits.minBodyRate = static_cast<std::uint64_t>(s.MinBodyRate);
  limits.minSendRate = static_cast<std::uint64_t>(s.MinSendRate);
  return limits;
}

}  // namespace settings
