#pragma once

#include "web/engine.hpp"

namespace server {
class ApplicationGuard;
}  // namespace server

namespace dao {
struct OutboxChannels;
}  // namespace dao

namespace routes {

// The five friendship-link routes under /api/friendship/; applications pass
// `guard` when there is one. With `outbox`, applications and approvals write
// their events, and applications read the applicant's address when the
// applicant's mail is on.
void FriendShipRoutes(web::RouterGroup& rg, server::ApplicationGuard* guard,
                      const dao::OutboxChannels* outbox = nullptr);

}  // namespace routes
