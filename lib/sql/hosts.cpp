/*
 * Parses a list of database hosts and decides in which order a new connection tries them.
 * ParseHosts checks entry after entry and stops at the first bad one. HostChooser keeps a failure
 * time for each host, which the Mark methods set or clear and Order compares with the retry
 * period. A mutex guards these times, while the list of hosts never changes.
 */
#include "sql/hosts.hpp"

#include <algorithm>

#include "core/host_port.hpp"
#include "core/trim.hpp"

namespace sql {

namespace {

// A host name or an IPv4 address: no separators of the list or of IPv6.
bool PlainHost(std::string_view host) {
  return !host.empty() && host.find_first_of(":[]/@, \t") == std::string_view::npos;
}

// An IPv6 address, with an optional zone after "%" ("fe80::1%eth0").
bool BracketedHost(std::string_view host) {
  const std::size_t percent = host.find('%');
  const std::string_view address = host.substr(0, percent);
  if (address.empty() || address.find(':') == std::string_view::npos ||
      address.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
    return false;
  }
  if (percent == std::string_view::npos) return true;
  const std::string_view zone = host.substr(percent + 1);
  return !zone.empty() && zone.find_first_of(":[]/@,% \t") == std::string_view::npos;
}

core::Error ParseEntry(std::string_view entry, std::size_t position, HostPort& out) {
  const auto bad = [position](std::string_view why) {
    return core::Error("sql: hosts entry " + std::to_string(position) + ": " + std::string(why));
  };
  if (entry.empty()) return bad("empty");
  const bool bracketed = entry.front() == '[';
  if (bracketed) {
    // The address is judged before what follows it.
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return bad("no closing bracket");
    if (!BracketedHost(entry.substr(1, close - 1))) return bad("not an IPv6 address in brackets");
  }
  const std::optional<core::HostPortText> split = core::SplitHostPort(entry);
  if (!split || !split->hasPort) return bad(bracketed ? "no :port after the address" : "no :port");
  if (!bracketed && !PlainHost(split->host)) return bad("not a host name or address (IPv6 goes in brackets)");
  const std::optional<std::uint16_t> port = core::ParsePort(split->port);
  if (!port || *port == 0) return bad("port is not a number in 1..65535");
  out.port = *port;
  out.host = std::string(split->host);
  return {};
}

}  // namespace

core::Error ParseHosts(std::string_view text, std::vector<HostPort>& out) {
  std::vector<HostPort> hosts;
  std::size_t position = 1;
  for (;;) {
    const std::size_t comma = text.find(',');
    HostPort host;
    if (core::Error error = ParseEntry(core::Trim(text.substr(0, comma), " \t"), position, host)) return error;
    hosts.push_back(std::move(host));
    // After "a:1," the remaining text is empty but still parsed, so a trailing comma is refused as
    // an empty entry 2.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    ++position;
  }
  out = std::move(hosts);
  return {};
}

// Sized from the member, as the parameter is already moved from; this relies on hosts_ being
// declared before failedAt_.
HostChooser::HostChooser(std::vector<HostPort> hosts, Clock::duration retryAfter)
    : hosts_(std::move(hosts)), retryAfter_(retryAfter), failedAt_(hosts_.size()) {}

// With a period of 30 s, host 0 failed 10 s ago, host 1 failed 20 s ago and host 2 good, the order
// is 2, 1, 0. Had host 1 failed 30 s ago, its period would be up and the order 1, 2, 0.
std::vector<std::size_t> HostChooser::Order(Clock::time_point now) {
  std::vector<std::size_t> fresh;
  std::vector<std::size_t> failed;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < hosts_.size(); ++i) {
    const bool everFailed = failedAt_[i] != Clock::time_point{};
    const bool recent = everFailed && now - failedAt_[i] < retryAfter_;
    (recent ? failed : fresh).push_back(i);
    if (everFailed && !recent) failedAt_[i] = now;  // this caller's probe
  }
  std::stable_sort(failed.begin(), failed.end(),
                   [this](std::size_t a, std::size_t b) { return failedAt_[a] < failedAt_[b]; });
  fresh.insert(fresh.end(), failed.begin(), failed.end());
  return fresh;
}

void HostChooser::MarkFailed(std::size_t index, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (index < failedAt_.size()) failedAt_[index] = now;
}

void HostChooser::MarkDropped(std::size_t index, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (index >= failedAt_.size()) return;
  // When several connections to one dead host drop in a row, only the first clears the marks.
  // Otherwise each drop would bring other failed hosts back to the front.
  const bool failedRecently = failedAt_[index] != Clock::time_point{} && now - failedAt_[index] < retryAfter_;
  if (!failedRecently) std::fill(failedAt_.begin(), failedAt_.end(), Clock::time_point{});
  failedAt_[index] = now;
}

// A host that Order gave out for a probe stays marked as failed until this is called, so a
// successful connection has to be reported.
void HostChooser::MarkGood(std::size_t index) {
  std::lock_guard lock(mutex_);
  if (index < failedAt_.size()) failedAt_[index] = Clock::time_point{};
}

}  // namespace sql
