/*
 * Builds the handler chains of the friendship routes and registers them on one group. The list and
 * application chains have no gate, while the other three start with the admin gate. The outbox is
 * handed on to the logic of applications and approvals, and it also decides which request type the
 * application route reads.
 */
#include "routes/friendship.hpp"

#include <utility>

#include "check/friendship.hpp"
#include "dao/outbox.hpp"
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

web::HandlersChain friendApplicationRoutes(server::ApplicationGuard* guard, const dao::OutboxChannels* outbox) {
  utils::LogicFunc logic = server::FriendApplicationLogicGuardedBy(guard, outbox);
  // The choice is made once, at registration, not for each request. The null test must come first
  // because outbox may be null; a null outbox and one with applicantMail off both lead to the
  // request without an address.
  if (outbox != nullptr && outbox->applicantMail) {
    // Request type and check change together, but the logic is the same one in both branches and
    // so has to cope with either type.
    return {utils::EasyHandler<message::FriendApplicationWithEmailReq>(check::FriendApplicationWithEmailCheck,
                                                                       std::move(logic))};
  }
  return {utils::EasyHandler<message::FriendApplicationReq>(check::FriendApplicationCheck, std::move(logic))};
}

web::HandlersChain friendDeleteRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::FriendDeleteReq>(check::FriendDeleteCheck, server::FriendDeleteLogic)};
}

web::HandlersChain friendApprovalRoutes(const dao::OutboxChannels* outbox) {
  return {middleware::AdminGate(), utils::EasyHandler<message::FriendApprovalReq>(
                                       check::FriendApprovalCheck, server::FriendApprovalLogicWith(outbox))};
}

}  // namespace

void FriendShipRoutes(web::RouterGroup& rg, server::ApplicationGuard* guard, const dao::OutboxChannels* outbox) {
  rg.POST("list/", friendListRoutes());
  rg.POST("unshow/", friendshipUnShowRoutes());
  rg.POST("application/", friendApplicationRoutes(guard, outbox));
  rg.POST("delete/", friendDeleteRoutes());
  rg.POST("approval/", friendApprovalRoutes(outbox));
}

}  // namespace routes
