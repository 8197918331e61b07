#pragma once

#include "core/awaitable.hpp"

namespace notify {

// Reads what waits in the outbox into the metrics: the rows waiting and the
// age of the one waiting longest. Leaves the last figures when the database
// does not answer.
core::Awaitable<void> MeasureWaiting();

}  // namespace notify
