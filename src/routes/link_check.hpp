#pragma once

#include "web/engine.hpp"

namespace linkcheck {
class Scheduler;
}  // namespace linkcheck

namespace routes {

// The operator's "check now" of one link, behind the gate:
// friendship/check/ of the admin group, answered with the check's record.
void LinkCheckRegister(web::RouterGroup& rg, linkcheck::Scheduler& checker);

}  // namespace routes
