/*
 * Builds the handler chains of the friendship routes and registers them under the group's prefix.
 * Listing and applying are open to visitors, and the other chains begin with the admin gate. The
 * hooks shape the application and the approval, and `listReads` shapes the list; all of it is
 * settled at registration, not at each request.
 */
#include "routes/friendship.hpp"

#include <utility>

#include "check/friendship.hpp"
#include "message/friendship.hpp"
#include "middleware/permission.hpp"
#include "server/friendship.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::HandlersChain friendListRoutes(server::ListReads listReads) {
  return {utils::EasyHandler<message::FriendShipListReq>(check::FriendShipListCheck,
                                                         server::FriendShipListLogicWith(listReads))};
}

web::HandlersChain friendshipUnShowRoutes() { return {middleware::AdminGate()}; }

web::HandlersChain friendApplicationRoutes(const server::LinkHooks& hooks) {
  utils::LogicFunc logic = server::FriendApplicationLogicWith(hooks);
  // The hook picks the request type and its matching check once, when the route is built, so an
  // application's email is read only where the feature is on. Both forms run the same logic, which
  // must therefore cope with either request type.
  if (hooks.applicationTakesEmail) {
    return {utils::EasyHandler<message::FriendApplicationWithEmailReq>(check::FriendApplicationWithEmailCheck,
                                                                       std::move(logic))};
  }
  return {utils::EasyHandler<message::FriendApplicationReq>(check::FriendApplicationCheck, std::move(logic))};
}

web::HandlersChain friendDeleteRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::FriendDeleteReq>(check::FriendDeleteCheck, server::FriendDeleteLogic)};
}

web::HandlersChain friendApprovalRoutes(const server::LinkHooks& hooks) {
  // The gate stands first in the chain, ahead of the handler that checks the request and runs the
  // approval.
  return {middleware::AdminGate(), utils::EasyHandler<message::FriendApprovalReq>(
                                       check::FriendApprovalCheck, server::FriendApprovalLogicWith(hooks))};
}

}  // namespace

void FriendShipRoutes(web::RouterGroup& rg, const server::LinkHooks& hooks, server::ListReads listReads) {
  rg.POST("list/", friendListRoutes(listReads));
  rg.POST("unshow/", friendshipUnShowRoutes());
  rg.POST("application/", friendApplicationRoutes(hooks));
  rg.POST("delete/", friendDeleteRoutes());
  rg.POST("approval/", friendApprovalRoutes(hooks));
}

}  // namespace routes
