#include "utils/readiness.hpp"

#include <atomic>

#include <systemd/sd-daemon.h>

namespace utils {

namespace {

std::atomic<Readiness> current{Readiness::Starting};

}  // namespace

// Tells the service manager too, when one started the process (Type=notify);
// without NOTIFY_SOCKET sd_notify does nothing.
void SetReadiness(Readiness state) {
  current.store(state);
  if (state == Readiness::Ready) ::sd_notify(0, "READY=1");
  if (state == Readiness::Stopping) ::sd_notify(0, "STOPPING=1");
}

Readiness CurrentReadiness() { return current.load(); }

std::string_view ReadinessName(Readiness state) {
  switch (state) {
    case Readiness::Ready:
      return "ready";
    case Readiness::Stopping:
      return "stopping";
    case Readiness::Starting:
      break;
  }
  return "starting";
}

}  // namespace utils
