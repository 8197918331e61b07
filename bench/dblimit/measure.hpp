#pragma once

// Runs an operation from many threads, each on a connection of its own, for a
// fixed time, and summarises what came back.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "dblimit/operations.hpp"
#include "sql/sql.hpp"

namespace dblimit {

struct Summary {
  std::uint64_t operations = 0;  // finished without error
  std::uint64_t errors = 0;
  std::string firstError;
  double seconds = 0;
  double p50Micros = 0;
  double p99Micros = 0;
};

// Latency at `fraction` (0..1] of the sorted samples, nearest rank; 0 when empty.
double Percentile(std::vector<std::uint32_t>& sortedMicros, double fraction);

// Opens one connection per thread first (an error ends it there), then runs
// `op` in every thread until `duration` has passed.
core::Error Measure(const sql::Options& options, const Operation& op, unsigned threads,
                    std::chrono::milliseconds duration, Summary& summary);

}  // namespace dblimit
