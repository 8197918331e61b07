/*
 * Hands the check of the notification tables to the shared RequireTables.
 */
#include "dao/notify_tables.hpp"

#include "dao/required_tables.hpp"

namespace dao {

void RequireNotifyTables() { RequireTables("notify", {"applicant_contacts", "notifications"}); }

}  // namespace dao
