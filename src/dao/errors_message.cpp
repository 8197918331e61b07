/*
 * Defines both shared error values once, for every includer to compare against.
 */
#include "dao/errors_message.hpp"

namespace dao {

const core::Error NoRecordError("NoRecordError");
const core::Error MismatchError("MismatchError");

}  // namespace dao
