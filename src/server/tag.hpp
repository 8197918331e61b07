#pragma once

#include "utils/context.hpp"

namespace server {

utils::RespValue TagListLogin(web::Context& ctx, message::BaseReqInter& req);
utils::RespValue TagAddLogin(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
