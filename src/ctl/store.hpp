#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// Opens the stores' pool (dao::DB) on the "[mysql]" section of the file;
// false, with one line on standard error for each reason, when it cannot.
bool OpenStore(const Settings& settings);

// Closes it again.
void CloseStore();

}  // namespace ctl
