#pragma once

#include "utils/context.hpp"

namespace server {

utils::RespValue FriendShipListLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
