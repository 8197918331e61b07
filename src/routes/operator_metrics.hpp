#pragma once

#include <string_view>

#include "sql/sql.hpp"
#include "web/engine.hpp"
#include "web/loops.hpp"

// What the operator's /metrics shows is fed from here.
namespace routes {

// Reports every request `engine` answers into the metrics under `listener`.
void AttachMetrics(web::Engine& engine, std::string_view listener);

// Counts failed statements by store and reads `pool` when scraped; `pool`
// must outlive every scrape.
void AttachDatabaseMetrics(const sql::Pool& pool);

// Reads the output lines the log's writer dropped when scraped.
void AttachLogMetrics();

// Reads the connections open on `loops` when scraped; `loops` must outlive
// every scrape.
void AttachConnectionMetrics(const web::Loops& loops);

}  // namespace routes
