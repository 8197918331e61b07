#pragma once

#include <initializer_list>
#include <string_view>

namespace dao {

// When the database answers and one of `tables` is missing, ends the
// process (status 2) with a line naming it and the section `feature` that
// needs it. A database that does not answer leaves the start going on, as
// for every other table.
void RequireTables(std::string_view feature, std::initializer_list<std::string_view> tables);

}  // namespace dao
