// dblimit OPERATION THREADS SECONDS
//
// The database's own limit for one endpoint: the statements that one request
// sends, from THREADS threads with a connection each, for SECONDS seconds.
// The server is named by the environment (the password stays off the
// command line): BENCH_MYSQL_HOST, BENCH_MYSQL_PORT, BENCH_MYSQL_USER,
// BENCH_MYSQL_PASSWORD, BENCH_MYSQL_DB; the approval's ids by
// BENCH_APPROVAL_FIRST and BENCH_APPROVAL_LAST. Each statement is prepared
// and closed again on every call (the same-statement limit), unless
// BENCH_KEEP_PREPARED=1 keeps them prepared on each connection, as the
// server does by default (the second limit).
//
// Prints one line: ops=N errors=N seconds=S ops_per_s=R p50_us=U p99_us=U cpu_s=C
// (cpu_s: the program's own user and system time, connecting included).

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dblimit/measure.hpp"
#include "dblimit/operations.hpp"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool EnvInt(const char* name, std::int64_t& out) { return ParseInt(Env(name), out); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int Usage() {
  std::fputs("usage: dblimit tag_list|tag_add|friend_list|public_links|application|approval THREADS SECONDS\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::int64_t threads = 0, seconds = 0;
  if (!ParseInt(argv[2], threads) || threads < 1 || threads > 4096) return Usage();
  if (!ParseInt(argv[3], seconds) || seconds < 1 || seconds > 3600) return Usage();

  sql::Options options;
  options.host = Env("BENCH_MYSQL_HOST");
  options.user = Env("BENCH_MYSQL_USER");
  options.password = Env("BENCH_MYSQL_PASSWORD");
  options.database = Env("BENCH_MYSQL_DB");
  options.statementCache = Env("BENCH_KEEP_PREPARED") == "1" ? sql::Options().statementCache : 0;
  if (!EnvInt("BENCH_MYSQL_PORT", options.port)) {
    std::fputs("dblimit: BENCH_MYSQL_PORT is not set to a number\n", stderr);
    return 2;
  }
  dblimit::IdRange ids;
  EnvInt("BENCH_APPROVAL_FIRST", ids.first);
  EnvInt("BENCH_APPROVAL_LAST", ids.last);
  const dblimit::Operation op = dblimit::OperationNamed(argv[1], ids);
  if (!op) return Usage();

  dblimit::Summary summary;
  if (core::Error err =
          dblimit::Measure(options, op, static_cast<unsigned>(threads), std::chrono::seconds(seconds), summary)) {
    std::fprintf(stderr, "dblimit: %s\n", err.Message().c_str());
    return 1;
  }
  if (summary.errors > 0) std::fprintf(stderr, "dblimit: first error: %s\n", summary.firstError.c_str());
  std::printf("ops=%llu errors=%llu seconds=%.3f ops_per_s=%.1f p50_us=%.0f p99_us=%.0f cpu_s=%.3f\n",
              static_cast<unsigned long long>(summary.operations), static_cast<unsigned long long>(summary.errors),
              summary.seconds, static_cast<double>(summary.operations) / summary.seconds, summary.p50Micros,
              summary.p99Micros, CpuSeconds());
  return summary.errors > 0 ? 1 : 0;
}
