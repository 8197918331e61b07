#pragma once

#include "core/error.hpp"
#include "utils/context.hpp"

namespace server {

// An operator's write as the answer: success, the parameter error when the
// change names what is not stored or does not fit it (the caller's fault),
// else the system error.
utils::RespValue WriteAnswer(const core::Error& err);

}  // namespace server
