#pragma once

#include "core/error.hpp"

namespace dao {

// Returned when the friendship link to delete does not exist; callers
// compare with Is(), never by text.
extern const core::Error NoRecordError;

// Returned when a change does not fit what is stored: a group's name that
// another group has, an order that is not exactly the stored set.
extern const core::Error MismatchError;

}  // namespace dao
