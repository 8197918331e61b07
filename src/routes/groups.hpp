#pragma once

#include <string_view>
#include <vector>

#include "server/link_hooks.hpp"
#include "utils/handler.hpp"

namespace routes {

// One route group: its prefix under the engine and what fills it.
struct RouteGroup {
  std::string_view path;
  utils::ChildRoute fill;
};

// The features the operator's console shows, as this server is built.
struct ConsoleFeatures {
  bool linkChecks = false;
  bool backlinks = false;  // the link checks judge backlinks
  bool notifications = false;
  bool groups = false;  // the owner's groups of links
};

// What the routes take from the process's start when they are built: what
// the opt-in features add. It must outlive the engines built with it.
struct Wiring {
  server::LinkHooks links;                 // around and inside the design's friendship routes
  bool exportChecks = false;               // the operator's export carries each link's last check
  std::vector<RouteGroup> operatorGroups;  // the features' own, on the operator's port only
  ConsoleFeatures console;
  // The features' own on the public port only, after the five and without
  // their start-up line.
  std::vector<RouteGroup> publicGroups;
};

inline constexpr std::string_view kAdminGroup = "api/admin";

// The five groups every engine of the blog serves, in their order: article,
// tag, talking, admin, friendship.
std::vector<RouteGroup> RouteGroups(const Wiring& wiring);

}  // namespace routes
