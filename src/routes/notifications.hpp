#pragma once

#include "web/engine.hpp"

namespace routes {

// The operator's notification routes of the "api/admin" group, behind the
// gate: notifications/ (the outbox, newest first, paged) and
// notifications/resend/ (a failed row sent again).
void NotificationRoutes(web::RouterGroup& rg);

}  // namespace routes
