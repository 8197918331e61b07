/*
 * Measures an operation under load: each thread runs it in a closed loop on its own pool until a
 * shared deadline, and the results are merged after the join. Threads write only to their own
 * Worker, so the samples need no lock. A barrier holds them until the deadline is set, which keeps
 * thread start-up out of the measured time.
 */
#include "dblimit/measure.hpp"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <thread>

namespace dblimit {

namespace {

using Clock = std::chrono::steady_clock;

struct Worker {
  sql::Pool pool;
  std::vector<std::uint32_t> micros;
  std::uint64_t errors = 0;
  std::string firstError;
};

void RunWorker(Worker& worker, const Operation& op, std::uint64_t firstSequence, std::barrier<>& start,
               const std::atomic<Clock::time_point::rep>& deadline) {
  // Reserved before the barrier, so that early growth of the vector does not count as load.
  worker.micros.reserve(1 << 16);
  start.arrive_and_wait();
  // Read only after the barrier; before it the value may still be 0, which would end the loop at
  // once.
  const Clock::time_point end{Clock::duration(deadline.load())};
  for (std::uint64_t sequence = firstSequence;; ++sequence) {
    const Clock::time_point before = Clock::now();
    // Checked only between operations, so one begun just before the deadline still runs to its
    // end.
    if (before >= end) return;
    const core::Error err = sql::RunSync(op(worker.pool, sequence));
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before);
    if (err) {
      if (worker.errors++ == 0) worker.firstError = err.Message();
      // A failed operation adds no latency sample, so the percentiles describe successes alone.
      continue;
    }
    worker.micros.push_back(static_cast<std::uint32_t>(took.count()));
  }
}

}  // namespace

double Percentile(std::vector<std::uint32_t>& sortedMicros, double fraction) {
  if (sortedMicros.empty()) return 0;
  // Five samples at 0.50 give ceil(2.5) = 3, the third smallest, at index 2.
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sortedMicros.size())));
  // The clamp keeps a fraction of 0 from indexing before the first sample.
  return sortedMicros[std::clamp<std::size_t>(rank, 1, sortedMicros.size()) - 1];
}

core::Error Measure(const sql::Options& options, const Operation& op, unsigned threads,
                    std::chrono::milliseconds duration, Summary& summary) {
  std::vector<std::unique_ptr<Worker>> workers;
  for (unsigned i = 0; i < threads; ++i) {
    auto worker = std::make_unique<Worker>();
    sql::Options own = options;
    own.maxIdle = 1;
    // No thread is running yet, so returning here leaves nothing to join.
    if (core::Error err = sql::RunSync(worker->pool.Open(own))) return err;
    workers.push_back(std::move(worker));
  }
  // One place more than the workers, for this thread, which arrives last in effect: nobody passes
  // before the deadline is stored.
  std::barrier start(static_cast<std::ptrdiff_t>(threads) + 1);
  std::atomic<Clock::time_point::rep> deadline{0};
  std::vector<std::thread> running;
  for (unsigned i = 0; i < threads; ++i) {
    // Spread the threads over the id range so that they do not queue on one row.
    const std::uint64_t firstSequence = std::uint64_t{i} * 7919;
    running.emplace_back(RunWorker, std::ref(*workers[i]), std::cref(op), firstSequence, std::ref(start),
                         std::cref(deadline));
  }
  const Clock::time_point began = Clock::now();
  deadline = (began + duration).time_since_epoch().count();
  start.arrive_and_wait();
  for (std::thread& t : running) t.join();
  // Taken after the joins, so it includes operations that overran the deadline and the rate is not
  // overstated.
  summary.seconds = std::chrono::duration<double>(Clock::now() - began).count();

  std::vector<std::uint32_t> all;
  for (const auto& worker : workers) {
    all.insert(all.end(), worker->micros.begin(), worker->micros.end());
    summary.errors += worker->errors;
    // The first error in worker order, not necessarily the earliest in time.
    if (summary.firstError.empty()) summary.firstError = worker->firstError;
  }
  std::sort(all.begin(), all.end());
  summary.operations = all.size();
  summary.p50Micros = Percentile(all, 0.50);
  summary.p99Micros = Percentile(all, 0.99);
  return {};
}

}  // namespace dblimit
