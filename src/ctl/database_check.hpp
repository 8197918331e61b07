#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// The features the settings turn on, whose tables the server then uses.
struct DatabaseFeatures {
  bool links = false;   // "[links]": link_checks
  bool notify = false;  // "[notify]": notifications, applicant_contacts
};

// Each database host reached with the login, then on the first that answers:
// the tables and columns the server uses, with types that hold what the
// server writes, and the privileges it needs on each.
void CheckDatabase(const dao::mysqlStruct& mysql, const DatabaseFeatures& features, Findings& findings);

}  // namespace ctl
