#pragma once

#include <string_view>

namespace dao {

// When the database answers and one of the tables that the settings section
// `feature` needs (the schema's description) is missing, ends the process
// (status 2) with a line naming it and the section. A database that does
// not answer leaves the start going on, as for every other table.
void RequireTables(std::string_view feature);

}  // namespace dao
