#pragma once

// The coroutine vocabulary of the HTTP layer: the project's one awaitable.

#include "core/awaitable.hpp"

namespace web {

using core::Awaitable;

}  // namespace web
