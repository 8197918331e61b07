#pragma once

#include "web/engine.hpp"

namespace feeds {
class Scheduler;
}  // namespace feeds

namespace routes {

// The operator's routes of the feeds, behind the gate, in the admin group:
// feeds/ (every link's feed), feeds/address/ (the owner's address),
// feeds/fetch/ (fetch now).
void FeedRoutes(web::RouterGroup& rg, feeds::Scheduler& fetcher);

}  // namespace routes
