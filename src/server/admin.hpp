#pragma once

#include "utils/context.hpp"

namespace server {

utils::RespValue AdminFriendListLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue AdminFriendUpdateLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue AdminTagDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue AdminTagRenameLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
