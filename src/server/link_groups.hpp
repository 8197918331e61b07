/*
 * Declares the logics behind the operator's link group routes. Each write casts the base request
 * to its own record without a check, so a route must be paired with the request type its logic
 * expects.
 */
#pragma once

#include "utils/context.hpp"

namespace server {

// The operator's routes for the groups of links.
core::Awaitable<utils::RespValue> LinkGroupListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> LinkGroupSaveLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> LinkGroupDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> LinkGroupOrderLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> LinkPlaceLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> GroupLinkOrderLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
