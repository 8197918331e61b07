#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// Applies the schema file to the database of the settings: each table and
// index it lacks is created, one line each on standard output, then a count.
// Never alters or drops; the exit status (a login that may not create the
// tables gets the GRANT it needs on standard error).
int Migrate(const Settings& settings);

}  // namespace ctl
