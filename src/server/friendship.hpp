#pragma once

#include "utils/context.hpp"

namespace server {

boost::asio::awaitable<utils::RespValue> FriendShipListLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> FriendApplicationLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> FriendDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> FriendApprovalLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
