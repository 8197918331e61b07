#pragma once

#include <cstdint>
#include <string>

#include "dao/link_health.hpp"
#include "message/link_health.hpp"
#include "utils/context.hpp"

namespace server {

// UTC milliseconds as whole-second RFC 3339 text ending in "Z".
std::string FormatUtcSeconds(std::int64_t epochMs);

// A stored row as the operator's routes write it: none when never checked.
std::optional<message::LinkCheckView> CheckViewOf(const dao::LinkHealthRow& row);

core::Awaitable<utils::RespValue> AdminFriendHealthLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
