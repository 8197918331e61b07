#include "routes/friendship.hpp"

#include "check/friendship.hpp"
#include "message/friendship.hpp"
#include "middleware/permission.hpp"
#include "server/friendship.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::HandlersChain friendListRoutes() {
  return {utils::EasyHandler<message::FriendShipListReq>(check::FriendShipListCheck, server::FriendShipListLogic)};
}

web::HandlersChain friendshipUnShowRoutes() { return {middleware::AdminGate()}; }

web::HandlersChain friendApplicationRoutes(server::ApplicationGuard* guard) {
  return {utils::EasyHandler<message::FriendApplicationReq>(check::FriendApplicationCheck,
                                                            server::FriendApplicationLogicGuardedBy(guard))};
}

web::HandlersChain friendDeleteRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::FriendDeleteReq>(check::FriendDeleteCheck, server::FriendDeleteLogic)};
}

web::HandlersChain friendApprovalRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::FriendApprovalReq>(check::FriendApprovalCheck, server::FriendApprovalLogic)};
}

}  // namespace

void FriendShipRoutes(web::RouterGroup& rg, server::ApplicationGuard* guard) {
  rg.POST("list/", friendListRoutes());
  rg.POST("unshow/", friendshipUnShowRoutes());
  rg.POST("application/", friendApplicationRoutes(guard));
  rg.POST("delete/", friendDeleteRoutes());
  rg.POST("approval/", friendApprovalRoutes());
}

}  // namespace routes
