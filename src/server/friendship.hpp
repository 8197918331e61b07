#pragma once

#include "dao/outbox.hpp"
#include "server/application_guard.hpp"
#include "utils/context.hpp"

namespace server {

core::Awaitable<utils::RespValue> FriendShipListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
// FriendApplicationLogic under `guard`: a rate per client, a cap on the
// waiting links, one application per link; without a guard the plain logic.
// With `outbox` the application's event is written with it (and the
// applicant's address, when the record carries one).
utils::LogicFunc FriendApplicationLogicGuardedBy(ApplicationGuard* guard, const dao::OutboxChannels* outbox = nullptr);
core::Awaitable<utils::RespValue> FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);
// FriendApprovalLogic writing the event of a status it changed to `outbox`.
utils::LogicFunc FriendApprovalLogicWith(const dao::OutboxChannels* outbox);

}  // namespace server
