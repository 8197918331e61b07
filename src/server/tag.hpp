#pragma once

#include "server/list_reads.hpp"
#include "utils/context.hpp"

namespace server {

// The tag list's logic, its reads made as `reads` says.
utils::LogicFunc TagListLoginWith(ListReads reads);
core::Awaitable<utils::RespValue> TagAddLogin(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
