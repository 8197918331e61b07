#pragma once

#include "dao/notifications.hpp"
#include "message/notifications.hpp"
#include "utils/context.hpp"

namespace server {

// A stored row as the operator's list writes it.
message::NotificationView NotificationViewOf(const dao::NotificationListRow& row);

core::Awaitable<utils::RespValue> AdminNotificationListLogic(web::Context& ctx, message::BaseReqInter& req);
core::Awaitable<utils::RespValue> AdminNotificationResendLogic(web::Context& ctx, message::BaseReqInter& req);

}  // namespace server
