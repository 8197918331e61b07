#pragma once

#include <string_view>
#include <vector>

#include "server/link_hooks.hpp"
#include "server/list_reads.hpp"
#include "utils/handler.hpp"

namespace routes {

// Which listeners serve a route group.
enum class Served {
  kEverywhere,    // the public listener and the operator's
  kOperatorOnly,  // the operator's listener alone
};

// One route group: its prefix under the engine, what fills it, and where.
struct RouteGroup {
  std::string_view path;
  utils::ChildRoute fill;
  Served served = Served::kEverywhere;
};

// The features the operator's console shows, as this server is built.
struct ConsoleFeatures {
  bool linkChecks = false;
  bool backlinks = false;  // the link checks judge backlinks
  bool notifications = false;
  bool groups = false;   // the owner's groups of links
  bool feeds = false;    // the links' feeds and their posts
  bool avatars = false;  // the kept avatars
};

// What the routes take from the process's start when they are built: what
// the opt-in features add. It must outlive the engines built with it.
struct Wiring {
  server::LinkHooks links;                                   // around and inside the design's friendship routes
  bool exportChecks = false;                                 // the operator's export carries each link's last check
  bool exportGroups = false;                                 // ... and the groups with each link's place
  server::ListReads listReads = server::ListReads::kShared;  // "[mysql] share_reads"
  std::vector<RouteGroup> operatorGroups;                    // the features' own, on the operator's port only
  ConsoleFeatures console;
  // The features' own on the public port only, after the five and without
  // their start-up line.
  std::vector<RouteGroup> publicGroups;
  bool opmlFeeds = false;  // the OPML format names each shown link's known feed
  // The size of the kept avatars the public formats point at; 0: none kept.
  int keptAvatarSize = 0;
};

inline constexpr std::string_view kAdminGroup = "api/admin";

// Every group of the blog, in their order: article, tag, talking, admin (the
// design's, then the operator's own routes in it), friendship, then the
// features' operator groups. The public listener serves those served
// everywhere; the operator's listener serves them all.
std::vector<RouteGroup> RouteGroups(const Wiring& wiring);

}  // namespace routes
