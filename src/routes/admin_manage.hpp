#pragma once

#include "web/engine.hpp"

namespace routes {

// The administrator's routes of the operator's "api/admin" group, each behind
// the gate: friendship/list/, friendship/update/, tag/delete/, tag/rename/,
// export/.
void AdminManageRegister(web::RouterGroup& rg);

}  // namespace routes
