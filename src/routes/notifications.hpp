#pragma once

#include "dao/outbox.hpp"
#include "web/engine.hpp"

namespace routes {

// The operator's notification routes of the "api/admin" group, behind the
// gate: notifications/ (the outbox, newest first, paged) and
// notifications/resend/ (a failed row sent again, when it can succeed on
// `channels`).
void NotificationRoutes(web::RouterGroup& rg, const dao::OutboxChannels& channels);

}  // namespace routes
