#include "routes/groups.hpp"

#include "routes/admin.hpp"
#include "routes/article.hpp"
#include "routes/friendship.hpp"
#include "routes/tag.hpp"
#include "routes/talking.hpp"

namespace routes {

std::vector<RouteGroup> RouteGroups(const Wiring& wiring) {
  return {
      {"api/article", ArticleRegister},
      {"api/tag", TagRegister},
      {"api/talking", TalkingRegister},
      {kAdminGroup, AdminRegister},
      {"api/friendship", [&hooks = wiring.links](web::RouterGroup& rg) { FriendShipRoutes(rg, hooks); }},
  };
}

}  // namespace routes
