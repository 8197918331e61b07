/*
 * Registers the operator's check of a single link behind the admin gate. The logic hands the
 * request's id to the scheduler, which is held by reference and must outlive the route.
 */
#include "routes/link_check.hpp"

#include <utility>

#include "check/admin.hpp"
#include "message/link_health.hpp"
#include "middleware/permission.hpp"
#include "server/check_now.hpp"
#include "utils/context.hpp"

namespace routes {

void LinkCheckRegister(web::RouterGroup& rg, linkcheck::Scheduler& checker) {
  utils::LogicFunc logic = [&checker](web::Context&, message::BaseReqInter& req) {
    // The cast must name the same request type as the handler below.
    return server::CheckNowLogic(checker, static_cast<message::AdminFriendCheckReq&>(req).ID);
  };
  rg.POST("friendship/check/", {middleware::AdminGate(), utils::EasyHandler<message::AdminFriendCheckReq>(
                                                             check::AdminFriendCheckCheck, std::move(logic))});
}

}  // namespace routes
