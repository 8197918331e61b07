#include "server/health.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "dao/health.hpp"

namespace server {

namespace {

std::mutex probeMutex;
std::shared_future<bool> probe;  // the latest round trip

// The round trip in flight, or a new one when the last has finished.
std::shared_future<bool> currentProbe() {
  std::lock_guard lock(probeMutex);
  if (!probe.valid() || probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    auto outcome = std::make_shared<std::promise<bool>>();
    probe = outcome->get_future().share();
    // The blocking pool has no deadline of its own: the round trip runs
    // apart so that the caller's wait is bounded.
    std::thread([outcome] { outcome->set_value(!dao::PingDatabase()); }).detach();
  }
  return probe;
}

}  // namespace

bool DatabaseReachable(std::chrono::milliseconds bound) {
  const std::shared_future<bool> roundTrip = currentProbe();
  return roundTrip.wait_for(bound) == std::future_status::ready && roundTrip.get();
}

}  // namespace server
