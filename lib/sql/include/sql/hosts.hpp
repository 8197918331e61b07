#pragma once

// The database hosts a pool may connect to: parsing "host:port,host:port,…"
// and choosing, for each new connection, which host to try first.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace sql {

struct HostPort {
  std::string host;  // a name or an address; an IPv6 address without brackets
  std::int64_t port = 0;

  bool operator==(const HostPort&) const = default;
};

// Entries separated by commas, blanks around an entry ignored; each entry is
// host:port with an IPv6 address in brackets ("[::1]:3306") and a port in
// 1..65535. An empty text, an empty entry or a malformed one is an error,
// and `out` is left alone then. The error's text never quotes the input.
core::Error ParseHosts(std::string_view text, std::vector<HostPort>& out);

// Which host a new connection goes to. A host that failed (refused the
// connection, dropped one, or answered as a node that cannot serve) is
// skipped for `retryAfter`, so a dead host costs one failed attempt per
// period rather than one per request; when every host has failed recently
// they are all tried anyway, longest-failed first. Safe for concurrent use.
class HostChooser {
 public:
  using Clock = std::chrono::steady_clock;

  HostChooser(std::vector<HostPort> hosts, Clock::duration retryAfter);

  // Indexes of the hosts in the order a new connection should try them. A
  // failed host whose period is up goes to this caller alone: its period
  // starts again at once, so connections opened at the same time keep
  // skipping it until this caller's attempt marks it good or failed.
  std::vector<std::size_t> Order(Clock::time_point now = Clock::now());

  void MarkFailed(std::size_t index, Clock::time_point now = Clock::now());
  void MarkGood(std::size_t index);
  // A connection to the host `index` dropped: that host is failed, and the
  // marks of the others are cleared, so that the next connection starts from
  // the top of the list again (a host that came back meanwhile is used at
  // once). A drop on a host already failed within its period clears nothing.
  void MarkDropped(std::size_t index, Clock::time_point now = Clock::now());

  const HostPort& Host(std::size_t index) const { return hosts_[index]; }
  std::size_t Size() const { return hosts_.size(); }

 private:
  const std::vector<HostPort> hosts_;
  const Clock::duration retryAfter_;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> failedAt_;  // Clock::time_point{} for none
};

}  // namespace sql
