/*
 * Declares the two tag handlers, which share one signature: request context and parsed request.
 */
#pragma once

#include "utils/context.hpp"

namespace server {

core::Awaitable<utils::RespValue> TagListLogin(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> TagAddLogin(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
