#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// Writes the export document of the store on standard output; the exit status.
int Export(const Settings& settings);

}  // namespace ctl
