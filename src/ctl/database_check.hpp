#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// Each database host reached with the login, then on the first that answers:
// the tables and columns the server uses, with types that hold what the
// server writes, and the privileges it needs on each.
void CheckDatabase(const dao::mysqlStruct& mysql, Findings& findings);

}  // namespace ctl
