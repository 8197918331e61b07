/*
 * Lists the route groups as data, each with a prefix, a function that fills it and the listeners
 * that serve it, so that both engines can be built from one list.
 */
#include "routes/groups.hpp"

#include "routes/admin.hpp"
#include "routes/admin_manage.hpp"
#include "routes/article.hpp"
#include "routes/friendship.hpp"
#include "routes/tag.hpp"
#include "routes/talking.hpp"

namespace routes {

std::vector<RouteGroup> RouteGroups(const Wiring& wiring) {
  // The admin prefix appears twice because an entry carries a single `served` value: the first
  // entry's routes go to both listeners, the second's to the operator's alone.
  std::vector<RouteGroup> groups{
      {"api/article", ArticleRegister},
      {"api/tag", [listReads = wiring.listReads](web::RouterGroup& rg) { TagRegister(rg, listReads); }},
      {"api/talking", TalkingRegister},
      {kAdminGroup, AdminRegister},
      {kAdminGroup,
       [checks = wiring.exportChecks, groups = wiring.exportGroups](web::RouterGroup& rg) {
         AdminManageRegister(rg, checks, groups);
       },
       Served::kOperatorOnly},
      {"api/friendship", [&hooks = wiring.links, listReads = wiring.listReads](
                             web::RouterGroup& rg) { FriendShipRoutes(rg, hooks, listReads); }},
  };
  // The features' groups are marked operator-only here, whatever `served` value they came with.
  for (const RouteGroup& group : wiring.operatorGroups)
    groups.push_back({group.path, group.fill, Served::kOperatorOnly});
  return groups;
}

}  // namespace routes
