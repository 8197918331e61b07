/*
 * Keeps the process's readiness in one atomic and words what systemd is told. SetReadiness stores
 * the state before it notifies, so CurrentReadiness already returns the new state when systemd
 * hears of it.
 */
#include "utils/readiness.hpp"

#include <atomic>
#include <string>

#include <systemd/sd-daemon.h>

namespace utils {

namespace {

std::atomic<Readiness> current{Readiness::Starting};

}  // namespace

// Tells the service manager too, when one started the process (Type=notify);
// without NOTIFY_SOCKET sd_notify does nothing.
void SetReadiness(Readiness state, std::string_view status) {
  current.store(state);
  std::string message;
  if (state == Readiness::Ready) message = "READY=1";
  if (state == Readiness::Stopping) message = "STOPPING=1";
  // Starting has no message, so it changes only the stored state and any status given with it is
  // dropped.
  if (message.empty()) return;
  if (!status.empty()) message.append("\nSTATUS=").append(status);
  ::sd_notify(0, message.c_str());
}

std::string ServingStatus(std::string_view publicAddress, std::string_view operatorAddress) {
  std::string status = "serving the blog on " + std::string(publicAddress);
  if (operatorAddress.empty()) return status + ", no operator's console";
  return status + ", the operator's console on " + std::string(operatorAddress);
}

Readiness CurrentReadiness() { return current.load(); }

std::string_view ReadinessName(Readiness state) {
  switch (state) {
    case Readiness::Ready:
      return "ready";
    case Readiness::Stopping:
      return "stopping";
    case Readiness::Starting:
      // Leaves the switch for the final return, which also covers a value outside the enum.
      break;
  }
  return "starting";
}

}  // namespace utils
