#include "routes/friendship.hpp"

#include <memory>

#include "check/friendship.hpp"
#include "message/friendship.hpp"
#include "middleware/permission.hpp"
#include "server/friendship.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::Handler adminGate() { return middleware::Permiter(std::make_shared<middleware::AdminPermit>()); }

web::HandlersChain friendListRoutes() {
  return {utils::EasyHandler<message::FriendShipListReq>(check::FriendShipListCheck, server::FriendShipListLogic)};
}

web::HandlersChain friendshipUnShowRoutes() { return {adminGate()}; }

web::HandlersChain friendApplicationRoutes() {
  return {utils::EasyHandler<message::FriendApplicationReq>(check::FriendApplicationCheck,
                                                            server::FriendApplicationLogic)};
}

web::HandlersChain friendDeleteRoutes() {
  return {adminGate(),
          utils::EasyHandler<message::FriendDeleteReq>(check::FriendDeleteCheck, server::FriendDeleteLogic)};
}

web::HandlersChain friendApprovalRoutes() {
  return {adminGate(),
          utils::EasyHandler<message::FriendApprovalReq>(check::FriendApprovalCheck, server::FriendApprovalLogic)};
}

}  // namespace

void FriendShipRoutes(web::RouterGroup& rg) {
  rg.POST("list/", friendListRoutes());
  rg.POST("unshow/", friendshipUnShowRoutes());
  rg.POST("application/", friendApplicationRoutes());
  rg.POST("delete/", friendDeleteRoutes());
  rg.POST("approval/", friendApprovalRoutes());
}

}  // namespace routes
