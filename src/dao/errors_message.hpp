#pragma once

#include "core/error.hpp"

namespace dao {

// Returned when the friendship link to delete does not exist; callers
// compare with Is(), never by text.
extern const core::Error NoRecordError;

}  // namespace dao
