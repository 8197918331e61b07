/*
 * Lets an operator list stored notifications page by page and ask for one to be sent again. The
 * list handler settles page and size, queries the rows with their total and turns each row into a
 * view. The resend handler passes the ID to the store and maps the two results, an error and a
 * flag, to a response.
 */
#include "server/notifications.hpp"

#include "consts/resp_header.hpp"
#include "logging/logging.hpp"
#include "message/admin.hpp"
#include "server/admin.hpp"

namespace server {

namespace {

// A row holds a missing text as an empty one, the view as an absent optional.
std::optional<std::string> unlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

message::NotificationView NotificationViewOf(const dao::NotificationListRow& row) {
  // Filled by position, so the order must follow the fields of NotificationView; the inner braces
  // build its nested link part.
  return {row.ID,
          row.DeliveryId,
          row.Event,
          row.Channel,
          row.State,
          row.Attempts,
          row.CreatedAt,
          unlessEmpty(row.DeliveredAt),
          unlessEmpty(row.NextTryAt),
          unlessEmpty(row.LastError),
          {row.LinkId, row.SiteName, row.SiteLink, row.LinkStatus}};
}

core::Awaitable<utils::RespValue> AdminNotificationListLogic(web::Context&, message::BaseReqInter& req) {
  const auto& list = static_cast<message::AdminNotificationListReq&>(req);
  // Zero selects the default. Both values are settled before AdminListOffset, so the offset and
  // the limit use the same size.
  const std::int64_t page = list.Page == 0 ? message::AdminListDefaultPage : list.Page;
  const std::int64_t size = list.Size == 0 ? message::AdminListDefaultSize : list.Size;
  std::vector<dao::NotificationListRow> rows;
  message::AdminNotificationListResp resp{consts::SuccessRespHeader, 0, {}};
  if (core::Error err = co_await dao::QueryNotificationsPage(AdminListOffset(page, size), size, rows, resp.Total)) {
    logging::Printf("AdminNotificationListLogic QueryNotificationsPage ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  for (const dao::NotificationListRow& row : rows) resp.Notifications.push_back(NotificationViewOf(row));
  co_return resp;
}

core::Awaitable<utils::RespValue> AdminNotificationResendLogic(web::Context&, message::BaseReqInter& req) {
  const auto& resend = static_cast<message::AdminNotificationResendReq&>(req);
  bool resent = false;
  // An error means that the call failed; without one, `resent` still tells whether a row was taken
  // up.
  if (core::Error err = co_await dao::ResendNotification(resend.ID, resent)) {
    logging::Printf("AdminNotificationResendLogic ResendNotification ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  if (!resent) co_return consts::ParamErrorRespHeader;  // no such row, or one that has not failed
  co_return message::AdminWriteResp{consts::SuccessRespHeader};
}

}  // namespace server
