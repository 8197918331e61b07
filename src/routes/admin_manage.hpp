#pragma once

#include "web/engine.hpp"

namespace routes {

// The administrator's routes of the operator's "api/admin" group, each behind
// the gate: friendship/list/, friendship/update/, tag/delete/, tag/rename/,
// export/ (with each link's last check when `exportChecks`, the groups and
// each link's place when `exportGroups`).
void AdminManageRegister(web::RouterGroup& rg, bool exportChecks, bool exportGroups);

// The link checker's view, friendship/health/ behind the gate.
void LinkHealthRegister(web::RouterGroup& rg);

}  // namespace routes
