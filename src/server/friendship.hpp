#pragma once

#include "server/application_guard.hpp"
#include "server/link_hooks.hpp"
#include "server/list_reads.hpp"
#include "utils/context.hpp"

namespace server {

// The friendship list's logic, its reads made as `reads` says.
utils::LogicFunc FriendShipListLogicWith(ListReads reads);
core::Awaitable<utils::RespValue> FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
// FriendApplicationLogic with the features' steps around the store and
// their statements in its transaction (a copy of `hooks`); the plain logic
// when there are none.
utils::LogicFunc FriendApplicationLogicWith(const LinkHooks& hooks);
// The step of `guard`: a rate per client, a cap on the waiting links, one
// application per link. `guard` must outlive the step.
ApplicationStep GuardApplications(ApplicationGuard& guard);
core::Awaitable<utils::RespValue> FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);
// FriendApprovalLogic with the features' statements in its transaction.
utils::LogicFunc FriendApprovalLogicWith(const LinkHooks& hooks);

}  // namespace server
