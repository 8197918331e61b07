#pragma once

#include <string_view>
#include <vector>

#include "utils/handler.hpp"

namespace server {
class ApplicationGuard;
}  // namespace server

namespace dao {
struct OutboxChannels;
}  // namespace dao

namespace linkcheck {
class Scheduler;
}  // namespace linkcheck

namespace routes {

// What the routes take from the process's start when they are built.
struct Wiring {
  // The open application route's guard; none: applications are not limited.
  server::ApplicationGuard* applicationGuard = nullptr;
  // The channels that notifications go out on; none: no outbox rows.
  const dao::OutboxChannels* outbox = nullptr;
  // The link checker; none: no "check now" route.
  linkcheck::Scheduler* linkChecker = nullptr;
};

// One route group: its prefix under the engine and what fills it.
struct RouteGroup {
  std::string_view path;
  utils::ChildRoute fill;
};

inline constexpr std::string_view kAdminGroup = "api/admin";

// The five groups every engine of the blog serves, in their order: article,
// tag, talking, admin, friendship.
std::vector<RouteGroup> RouteGroups(const Wiring& wiring);

// The groups that only the operator's port serves, opened after those.
std::vector<RouteGroup> OperatorRouteGroups(const Wiring& wiring);

}  // namespace routes
