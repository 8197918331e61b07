#pragma once

#include "utils/context.hpp"

namespace server {

core::Awaitable<utils::RespValue> FriendShipListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
