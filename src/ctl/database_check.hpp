#pragma once

#include <functional>
#include <string_view>

#include "ctl/settings_check.hpp"

namespace ctl {

// Whether the settings turn on the feature of a section ("links", "notify"),
// whose tables the server then uses.
using SectionOn = std::function<bool(std::string_view section)>;

// Each database host reached with the login, then on the first that answers:
// the tables and columns the server uses, with types that hold what the
// server writes, and the privileges it needs on each.
void CheckDatabase(const dao::mysqlStruct& mysql, const SectionOn& sectionOn, Findings& findings);

}  // namespace ctl
