#pragma once

#include "utils/context.hpp"

namespace server {

core::Awaitable<utils::RespValue> AdminFriendListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminFriendUpdateLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminTagDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminTagRenameLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
