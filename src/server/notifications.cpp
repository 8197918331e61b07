/*
 * Lists stored notifications for the operator by page and sends a failed one again on request.
 * CanSendAgain serves both: it fills the last field of each listed row and guards the resend, so
 * the two follow one rule. The returned logics keep a reference to the channels, which must
 * outlive them.
 */
#include "server/notifications.hpp"

#include <algorithm>

#include "consts/resp_header.hpp"
#include "logging/logging.hpp"
#include "message/admin.hpp"
#include "server/admin.hpp"

namespace server {

namespace {

std::optional<std::string> unlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

core::Awaitable<utils::RespValue> listNotifications(const message::AdminNotificationListReq& list,
                                                    const dao::OutboxChannels& channels) {
  // A page or size of 0 stands for the default, and the offset is computed from the replaced
  // values.
  const std::int64_t page = list.Page == 0 ? message::AdminListDefaultPage : list.Page;
  const std::int64_t size = list.Size == 0 ? message::AdminListDefaultSize : list.Size;
  std::vector<dao::NotificationListRow> rows;
  message::AdminNotificationListResp resp{consts::SuccessRespHeader, 0, {}};
  if (core::Error err = co_await dao::QueryNotificationsPage(AdminListOffset(page, size), size, rows, resp.Total)) {
    logging::Printf("AdminNotificationListLogic QueryNotificationsPage ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  for (const dao::NotificationListRow& row : rows) resp.Notifications.push_back(NotificationViewOf(row, channels));
  co_return resp;
}

core::Awaitable<utils::RespValue> resendNotification(std::int64_t id, const dao::OutboxChannels& channels) {
  dao::NotificationListRow row;
  bool found = false;
  if (core::Error err = co_await dao::QueryNotification(id, row, found)) {
    logging::Printf("AdminNotificationResendLogic QueryNotification ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  // A row that does not exist and one that cannot be sent again get the same parameter error, and
  // neither is logged.
  if (!found || !CanSendAgain(row, channels)) co_return consts::ParamErrorRespHeader;
  bool resent = false;
  // The row may change between the read above and this write, so the write reports through
  // `resent` whether it took effect.
  if (core::Error err = co_await dao::ResendNotification(id, resent)) {
    logging::Printf("AdminNotificationResendLogic ResendNotification ERROR [{}]\n", err.Message());
    co_return consts::SystemErrorRespHeader;
  }
  if (!resent) co_return consts::ParamErrorRespHeader;  // sent again, or gone, since it was read
  co_return message::AdminWriteResp{consts::SuccessRespHeader};
}

}  // namespace

bool CanSendAgain(const dao::NotificationListRow& row, const dao::OutboxChannels& channels) {
  if (row.State != "failed") return false;
  // The route is worked out from the present channels, not those in use when the row was stored: a
  // row whose channel no longer carries its event is refused.
  const std::vector<std::string_view> route = dao::RouteEvent(channels, row.Event);
  if (std::find(route.begin(), route.end(), row.Channel) == route.end()) return false;
  // ContactKept matters only for the applicant's mail; rows of other channels pass whatever it
  // holds.
  return row.Channel != dao::kApplicantMailChannel || row.ContactKept == 1;
}

message::NotificationView NotificationViewOf(const dao::NotificationListRow& row, const dao::OutboxChannels& channels) {
  // The values are matched to the view's fields by position, so their order must follow its
  // declaration. Empty times and an empty error become absent values.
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
          {row.LinkId, row.SiteName, row.SiteLink, row.LinkStatus},
          CanSendAgain(row, channels)};
}

utils::LogicFunc AdminNotificationListLogicWith(const dao::OutboxChannels& channels) {
  return [&channels](web::Context&, message::BaseReqInter& req) {
    return listNotifications(static_cast<const message::AdminNotificationListReq&>(req), channels);
  };
}

utils::LogicFunc AdminNotificationResendLogicWith(const dao::OutboxChannels& channels) {
  // Only the reference is captured, so each request sees the channels as they are when it runs.
  return [&channels](web::Context&, message::BaseReqInter& req) {
    return resendNotification(static_cast<const message::AdminNotificationResendReq&>(req).ID, channels);
  };
}

}  // namespace server
