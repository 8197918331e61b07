#pragma once

namespace dao {

// Notifications need the tables `applicant_contacts` and `notifications`:
// when the database answers and one of them is missing, ends the process
// (status 2) with a line naming it. A database that does not answer leaves
// the start going on, as for every other table.
void RequireNotifyTables();

}  // namespace dao
