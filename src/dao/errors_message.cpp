/*
 * Defines the one error object that DeleteFriendshipByID returns for a missing link.
 */
#include "dao/errors_message.hpp"

namespace dao {

const core::Error NoRecordError("NoRecordError");

}  // namespace dao
