#pragma once

#include "server/application_guard.hpp"
#include "utils/context.hpp"

namespace server {

core::Awaitable<utils::RespValue> FriendShipListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
// FriendApplicationLogic under `guard`: a rate per client, a cap on the
// waiting links, one application per link; without a guard the plain logic.
utils::LogicFunc FriendApplicationLogicGuardedBy(ApplicationGuard* guard);
core::Awaitable<utils::RespValue> FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
