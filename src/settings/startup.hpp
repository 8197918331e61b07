#pragma once

#include "settings/settings.hpp"

namespace settings {

// Start-up's share of the findings met at `phase`, in their order: a warning
// is written as a log line, the first fatal finding ends the process with
// its line on standard error (status 2).
void ApplyAtStart(const Reading& reading, Phase phase);

}  // namespace settings
