#pragma once

#include <memory>
#include <string_view>

#include "web/engine.hpp"
#include "web/loops.hpp"

// The operator's engine: the console page, /healthz, /readyz, /metrics, the
// design's POST routes (as on the public engine, behind the same gate) and the
// administrator's routes. Prints no start-up lines of its own.
std::unique_ptr<web::Engine> BuildOperatorEngine();

// Reports every request `engine` answers into the metrics under `listener`.
void AttachMetrics(web::Engine& engine, std::string_view listener);

// Counts failed statements by store and reads the pool when scraped.
void AttachDatabaseMetrics();

// Reads the output lines the log's writer dropped when scraped.
void AttachLogMetrics();

// Reads the connections open on `loops` when scraped; `loops` must outlive
// every scrape.
void AttachConnectionMetrics(const web::Loops& loops);

// Builds the operator's engine and listens on `address` on the shared loops,
// serving on through a stop until the drain of the public port has ended;
// prints one line naming the address. Ends the process with status 1 when it
// cannot listen.
void StartOperatorListener(web::Loops& loops, std::string_view address, const web::Limits& limits);
