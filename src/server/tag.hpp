#pragma once

#include "utils/context.hpp"

namespace server {

boost::asio::awaitable<utils::RespValue> TagListLogin(web::Context& ctx, message::BaseReqInter& req);
boost::asio::awaitable<utils::RespValue> TagAddLogin(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
