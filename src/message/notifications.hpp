/*
 * Carries the operator's notification list and resend calls between JSON and C++ records. A
 * request inherits JSON from JSONRequest, which decodes the body in place into the record through
 * its Fields. The answer nests: the list response holds a header and NotificationView rows, and
 * each row holds a NotificationLinkView. The texts given to core::Member are the JSON keys, so
 * changing one changes what clients send or see, while a C++ member can be renamed freely.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "message/header.hpp"

namespace message {

// The operator's list of notifications: the paging of the admin list.
struct AdminNotificationListReq : JSONRequest<AdminNotificationListReq> {
  // A body without these keys leaves both at 0, so the code that reads the record must give 0 a
  // meaning.
  std::int64_t Page = 0;
  std::int64_t Size = 0;

  static constexpr auto Fields() {
    return std::tuple{core::Member("page", &AdminNotificationListReq::Page),
                      core::Member("size", &AdminNotificationListReq::Size)};
  }
};

// Names the row to send again by its numeric ID, as listed in NotificationView::ID; the textual
// DeliveryId does not fit here.
struct AdminNotificationResendReq : JSONRequest<AdminNotificationResendReq> {
  std::int64_t ID = 0;

  static constexpr auto Fields() { return std::tuple{core::Member("id", &AdminNotificationResendReq::ID)}; }
};

// The link as the event reported it.
struct NotificationLinkView {
  std::int64_t ID = 0;
  std::string SiteName;
  std::string Link;
  std::int64_t Status = 0;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("id", &NotificationLinkView::ID), core::Member("siteName", &NotificationLinkView::SiteName),
        core::Member("link", &NotificationLinkView::Link), core::Member("status", &NotificationLinkView::Status)};
  }
};

// One outbox row: times as RFC 3339 text in UTC, null when none. The last
// error stays when a later try delivers the row.
struct NotificationView {
  std::int64_t ID = 0;
  std::string DeliveryId;
  std::string Event;
  std::string Channel;
  std::string State;
  std::int64_t Tries = 0;
  std::string CreatedAt;
  // The optional times and the error are listed with core::Member, not core::OptionalMember, so an
  // empty one keeps its key and is written as null.
  std::optional<std::string> DeliveredAt;
  std::optional<std::string> NextTryAt;
  std::optional<std::string> LastError;
  NotificationLinkView Link;
  bool CanSendAgain = false;  // failed, and a new try could succeed

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &NotificationView::ID),
                      core::Member("deliveryId", &NotificationView::DeliveryId),
                      core::Member("event", &NotificationView::Event),
                      core::Member("channel", &NotificationView::Channel),
                      core::Member("state", &NotificationView::State),
                      core::Member("tries", &NotificationView::Tries),
                      core::Member("createdAt", &NotificationView::CreatedAt),
                      core::Member("deliveredAt", &NotificationView::DeliveredAt),
                      core::Member("nextTryAt", &NotificationView::NextTryAt),
                      core::Member("lastError", &NotificationView::LastError),
                      core::Member("link", &NotificationView::Link),
                      core::Member("canSendAgain", &NotificationView::CanSendAgain)};
  }
};

struct AdminNotificationListResp {
  BaseRespHeader Header;
  // Counted apart from the list, so with paging it can exceed the length of Notifications.
  std::int64_t Total = 0;
  std::vector<NotificationView> Notifications;

  static constexpr auto Fields() {
    return std::tuple{core::Member("header", &AdminNotificationListResp::Header),
                      core::Member("total", &AdminNotificationListResp::Total),
                      core::Member("notifications", &AdminNotificationListResp::Notifications)};
  }
};

}  // namespace message
