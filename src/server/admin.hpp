#pragma once

#include "utils/context.hpp"

namespace server {

boost::asio::awaitable<utils::RespValue> AdminFriendListLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> AdminFriendUpdateLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> AdminTagDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> AdminTagRenameLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
