#pragma once

namespace notify {

// Reads what waits in the outbox into the metrics: the rows waiting and the
// age of the one waiting longest. Leaves the last figures when the database
// does not answer.
void MeasureWaiting();

}  // namespace notify
