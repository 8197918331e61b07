#pragma once

#include <cstdint>

#include "utils/context.hpp"

namespace server {

// Rows to skip for the admin lists' 1-based `page` of `size` rows; a page
// past any table's end stays past it.
std::int64_t AdminListOffset(std::int64_t page, std::int64_t size);

core::Awaitable<utils::RespValue> AdminFriendListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminFriendUpdateLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminTagDeleteLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminTagRenameLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
