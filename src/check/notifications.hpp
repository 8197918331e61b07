#pragma once

#include "utils/context.hpp"

namespace check {

// The operator's notification routes: the paging of the admin list, an id from 1.
utils::CheckResult AdminNotificationListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminNotificationResendCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
