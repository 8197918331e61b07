#include "routes/groups.hpp"

#include "routes/admin.hpp"
#include "routes/article.hpp"
#include "routes/friendship.hpp"
#include "routes/link_check.hpp"
#include "routes/notifications.hpp"
#include "routes/tag.hpp"
#include "routes/talking.hpp"

namespace routes {

std::vector<RouteGroup> RouteGroups(const Wiring& wiring) {
  server::ApplicationGuard* const guard = wiring.applicationGuard;
  return {
      {"api/article", ArticleRegister},
      {"api/tag", TagRegister},
      {"api/talking", TalkingRegister},
      {kAdminGroup, AdminRegister},
      {"api/friendship",
       [guard, outbox = wiring.outbox](web::RouterGroup& rg) { FriendShipRoutes(rg, guard, outbox); }},
  };
}

std::vector<RouteGroup> OperatorRouteGroups(const Wiring& wiring) {
  std::vector<RouteGroup> groups;
  if (linkcheck::Scheduler* const checker = wiring.linkChecker) {
    groups.push_back({kAdminGroup, [checker](web::RouterGroup& rg) { LinkCheckRegister(rg, *checker); }});
  }
  // The outbox's view exists only with notifications on.
  if (const dao::OutboxChannels* const outbox = wiring.outbox) {
    groups.push_back({kAdminGroup, [outbox](web::RouterGroup& rg) { NotificationRoutes(rg, *outbox); }});
  }
  return groups;
}

}  // namespace routes
