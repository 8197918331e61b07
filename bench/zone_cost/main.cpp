// The cost of one local-time conversion, ours against the C library's, on one
// thread and on several at once:
//
//   build/bench/zone_cost [threads [calls]]     (TZ as the server would see it)
//
// Prints nanoseconds per call: instant to wall clock (ToLocal against
// localtime_r) and wall clock to instant (FromLocal against the same rule
// over localtime_r's offsets, as rows were read before, and against mktime).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "core/civil.hpp"
#include "core/instant.hpp"
#include "../../tests/unit/support/libc_time.hpp"

namespace {

constexpr std::int64_t kFirst = 1700000000;  // late 2023, a step of ~17 minutes per call

long LibcOffset(std::int64_t at) {
  const std::time_t seconds = static_cast<std::time_t>(at);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts.tm_gmtoff;
}

std::int64_t Ours(int i) { return core::ToLocal(core::Instant{kFirst + i * 997LL, 0}).second; }

std::int64_t Libc(int i) {
  const std::time_t seconds = static_cast<std::time_t>(kFirst + i * 997LL);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts.tm_sec;
}

core::DateTime WallAt(int i) { return core::DateTime{2024, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60, 0}; }

std::int64_t OursBack(int i) { return core::FromLocal(WallAt(i)).unixSeconds; }

// The previous FromLocal: the same rule over localtime_r's offsets.
std::int64_t LibcBack(int i) {
  constexpr std::int64_t kReach = 14 * 3600;
  const core::DateTime t = WallAt(i);
  const std::int64_t wall =
      core::civil::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  const long before = LibcOffset(wall - kReach);
  const long after = LibcOffset(wall + kReach);
  if (before == after) return wall - before;
  const bool early = LibcOffset(wall - before) == before;
  const bool late = LibcOffset(wall - after) == after;
  if (early && late) return std::min(wall - before, wall - after);
  return late ? wall - after : wall - before;
}

std::int64_t Mktime(int i) { return testsupport::LibcMktime(WallAt(i)); }

template <typename Call>
double NanosPerCall(Call call, int threads, int calls) {
  std::vector<std::thread> workers;
  std::vector<std::int64_t> sums(static_cast<std::size_t>(threads));
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::int64_t sum = 0;
      for (int i = 0; i < calls; ++i) sum += call(i + t);
      sums[static_cast<std::size_t>(t)] = sum;
    });
  }
  for (std::thread& w : workers) w.join();
  const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / calls;  // wall time per call of each thread
}

}  // namespace

int main(int argc, char** argv) {
  const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int calls = argc > 2 ? std::max(10, std::atoi(argv[2])) : 2'000'000;
  const char* tz = std::getenv("TZ");
  std::printf("TZ=%s; ns per call (wall clock per call on each thread)\n", tz != nullptr ? tz : "(unset)");
  std::printf("%-34s %10s %10s\n", "", "1 thread", "threads");
  struct Row {
    const char* name;
    std::int64_t (*call)(int);
    int calls;
  };
  for (const Row& row :
       {Row{"ToLocal", Ours, calls}, Row{"localtime_r", Libc, calls}, Row{"FromLocal", OursBack, calls},
        Row{"FromLocal's rule over localtime_r", LibcBack, calls}, Row{"mktime", Mktime, calls / 10}}) {
    std::printf("%-34s %10.1f %10.1f\n", row.name, NanosPerCall(row.call, 1, row.calls),
                NanosPerCall(row.call, threads, row.calls));
  }
}
