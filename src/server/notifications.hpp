#pragma once

#include "dao/notifications.hpp"
#include "dao/outbox.hpp"
#include "message/notifications.hpp"
#include "utils/context.hpp"

namespace server {

// Whether a failed row can succeed if sent again, as things stand now: its
// channel is one that `channels` sends the row's event on (so, for a mail,
// its text was loaded at start, which loads the text of every event mailed
// and refuses to start without one), and an applicant's mail still has the
// address it goes to. False for a row that has not failed.
bool CanSendAgain(const dao::NotificationListRow& row, const dao::OutboxChannels& channels);

// A stored row as the operator's list writes it.
message::NotificationView NotificationViewOf(const dao::NotificationListRow& row, const dao::OutboxChannels& channels);

// The operator's list, and "send again" (refused for a row that cannot be
// sent again), for the notifications that go out on `channels`.
utils::LogicFunc AdminNotificationListLogicWith(const dao::OutboxChannels& channels);
utils::LogicFunc AdminNotificationResendLogicWith(const dao::OutboxChannels& channels);

}  // namespace server
