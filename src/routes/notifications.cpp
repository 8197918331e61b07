/*
 * Registers the operator's list of notifications and the resending of one, both behind the admin
 * gate. Both logics are made from the same `channels`, so the list and the resend judge a row by
 * the same set of channels.
 */
#include "routes/notifications.hpp"

#include "check/notifications.hpp"
#include "message/notifications.hpp"
#include "middleware/permission.hpp"
#include "server/notifications.hpp"

namespace routes {

void NotificationRoutes(web::RouterGroup& rg, const dao::OutboxChannels& channels) {
  rg.POST("notifications/", {middleware::AdminGate(),
                             utils::EasyHandler<message::AdminNotificationListReq>(
                                 check::AdminNotificationListCheck, server::AdminNotificationListLogicWith(channels))});
  rg.POST("notifications/resend/", {middleware::AdminGate(), utils::EasyHandler<message::AdminNotificationResendReq>(
                                                                 check::AdminNotificationResendCheck,
                                                                 server::AdminNotificationResendLogicWith(channels))});
}

}  // namespace routes
