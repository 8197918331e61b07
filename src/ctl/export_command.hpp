#pragma once

#include "ctl/settings_check.hpp"

namespace ctl {

// Writes the export document of the store on standard output: the links'
// checks with "[links]" in the settings, the applicants' addresses only with
// `withContacts`; the exit status.
int Export(const Settings& settings, bool withContacts);

}  // namespace ctl
