#pragma once

#include <utility>  // before boost/asio/awaitable.hpp, which needs std::exchange

// Claiming due units one per host: a server sends one request at a time to
// each host, however many of its units are due.

#include <atomic>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "background/claim_names.hpp"
#include "core/awaitable.hpp"

namespace background {

// A unit this server claimed, with the claim's name and the host it holds.
template <class Unit>
struct HostClaimed {
  Unit unit;
  std::string claim;
  std::string host;
};

// Goes through `due` in order until `out` holds `room` units or `stopping`
// is set: a unit whose host (`hostOf(unit)`) is in `busyHosts` is passed
// over, the others are claimed under a fresh name by `tryClaim(unit, name)`
// (true when this server won), and each won goes into `out` with its host
// marked busy.
template <class Unit, class HostOf, class TryClaim>
core::Awaitable<void> ClaimOnePerHost(std::vector<Unit>& due, std::size_t room, std::set<std::string>& busyHosts,
                                      const std::atomic<bool>& stopping, ClaimNames& names, HostOf hostOf,
                                      TryClaim tryClaim, std::vector<HostClaimed<Unit>>& out) {
  for (Unit& unit : due) {
    if (out.size() >= room || stopping) break;
    std::string host = hostOf(unit);
    if (busyHosts.contains(host)) continue;
    std::string claim = names.Next();
    const bool won = co_await tryClaim(unit, claim);
    if (!won) continue;
    busyHosts.insert(host);
    out.push_back({std::move(unit), std::move(claim), std::move(host)});
  }
}

}  // namespace background
